// The work kept between visits in the browser's storage: the history of
// typed lines (the program's own history file, copied in and out) and the
// scripts the user opened. Storage that is refused or full is told once
// and never stops the page.
import { notice } from "./speech.js";
import { bytesToString, stringToBytes } from "./text.js";
import { viewOnly } from "./visit.js";

const kHistoryFile = "/state/turtle/history";
const kHistoryKey = "turtle.history";
export const kScriptsKey = "turtle.scripts";
export const kSpeedKey = "turtle.speed";

let area = null;
const told = new Set();

export function warn(text) {
  if (told.has(text)) return;
  told.add(text);
  notice(text);
}

// A page shown as the screen alone keeps nothing.
export function openStorage() {
  if (viewOnly) return;
  try {
    area = window.localStorage;
    area.getItem(kHistoryKey);
  } catch (error) {
    area = null;
    warn("This browser keeps nothing for this page, so your lines and scripts are gone when you leave.");
  }
}

export function get(key) {
  if (!area) return null;
  try { return area.getItem(key); } catch (error) { warn("Your kept work could not be read."); return null; }
}

export function set(key, value) {
  if (!area) return false;
  try {
    area.setItem(key, value);
    return true;
  } catch (error) {
    warn("The browser's storage for this page is full or refused; new work is not kept.");
    return false;
  }
}

export function forget() {
  if (!area) return;
  try {
    area.removeItem(kHistoryKey);
    area.removeItem(kScriptsKey);
  } catch (error) { /* nothing was kept then */ }
}

// The kept lines into the program's history file, before it starts.
export function restoreHistory(FS) {
  const history = get(kHistoryKey);
  if (history === null) return;
  try {
    FS.mkdirTree(kHistoryFile.slice(0, kHistoryFile.lastIndexOf("/")));
    FS.writeFile(kHistoryFile, stringToBytes(history));
  } catch (error) {
    warn("Your kept lines could not be read.");
  }
}

// The program's history file as it is now, kept.
export function keepHistory(FS) {
  if (viewOnly) return;
  try {
    set(kHistoryKey, bytesToString(FS.readFile(kHistoryFile)));
  } catch (error) { /* no line kept yet */ }
}
