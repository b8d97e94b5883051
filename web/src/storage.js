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
export const kEditorKey = "turtle.editor";  // the script the editor showed last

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

// Forgotten, the work stays forgotten: nothing more is kept on the way out.
export function forget() {
  if (!area) return;
  try {
    area.removeItem(kHistoryKey);
    area.removeItem(kScriptsKey);
    area.removeItem(kEditorKey);
  } catch (error) { /* nothing was kept then */ }
  area = null;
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

// The program's history file as it is now, kept. The program saves the
// file when it waits for a key and when a line begins to run, and tells
// the page so (a link's thousands of lines are saved, and kept, once). It
// adds its lines to the file as it finds it: another tab's lines, copied
// in as they come (see followOtherTabs), are kept with them.
export function keepHistory(FS) {
  if (viewOnly) return;
  try {
    set(kHistoryKey, bytesToString(FS.readFile(kHistoryFile)));
  } catch (error) { /* no line kept yet */ }
}

// Another tab of the page kept its history: the program's file takes it,
// so that the next line this tab keeps is added to both tabs' lines (and
// after Forget in another tab, to none).
function historyChangedElsewhere(FS, text) {
  try {
    if (text === null) FS.unlink(kHistoryFile);
    else {
      FS.mkdirTree(kHistoryFile.slice(0, kHistoryFile.lastIndexOf("/")));
      FS.writeFile(kHistoryFile, stringToBytes(text));
    }
  } catch (error) { /* no file to forget */ }
}

// What other tabs keep, followed: onScripts takes the kept scripts' new
// text (null when they were forgotten).
export function followOtherTabs(FS, onScripts) {
  if (!area) return;
  window.addEventListener("storage", (event) => {
    if (event.storageArea !== area) return;
    if (event.key === kHistoryKey || event.key === null) historyChangedElsewhere(FS, event.key && event.newValue);
    if (event.key === kScriptsKey || event.key === null) onScripts(event.key && event.newValue);
  });
}
