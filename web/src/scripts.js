// Scripts the learner can load: the examples that come with the page, the
// scripts the user opened (kept between visits) and those a link brought
// (for this visit only, never kept), each written into the program's
// folder.
import { flash, notice } from "./speech.js";
import { isScriptName, isScriptText, scriptName } from "./link.js";
import * as storage from "./storage.js";
import { bytesToString, stringToBytes } from "./text.js";
import { state, typeLine } from "./program.js";
import { viewOnly } from "./visit.js";

const kScriptFolder = "/turtle/";
// A script is typed text: larger than this, or holding bytes no text
// holds, a file opened by mistake (a picture, a program) is refused.
export const kMaxScriptBytes = 256 * 1024;

// What "load name" reads in this visit: name to text, each character one
// byte. Examples are files of the program's own and not in it.
export const ownScripts = new Map();
const exampleNames = new Set();
const linkNames = new Set();

export function writeScript(name, text) {
  Module.FS.writeFile(kScriptFolder + name, stringToBytes(text));
}

// The examples that come with the page, as the menu offers them.
export function listExamples(menu) {
  try {
    for (const name of Module.FS.readdir(kScriptFolder).filter((n) => n.endsWith(".trt")).sort()) {
      exampleNames.add(name);
      const option = document.createElement("option");
      option.value = option.textContent = name;
      menu.appendChild(option);
    }
  } catch (error) { /* no examples to offer */ }
}

// A name for the user's own script that no example has, so that the menu's
// examples stay as they come.
function ownName(name) {
  return exampleNames.has(name) ? scriptName("my_" + name) : name;
}

// The scripts kept in storage, read afresh (another tab may have added
// some): name to text.
function keptScripts() {
  const kept = storage.get(storage.kScriptsKey);
  if (kept === null) return {};
  try {
    const scripts = JSON.parse(kept);
    if (typeof scripts !== "object" || scripts === null || Array.isArray(scripts)) throw new Error("not scripts");
    for (const [name, text] of Object.entries(scripts)) {
      if (!isScriptName(name) || !isScriptText(text)) throw new Error(name);
    }
    return scripts;
  } catch (error) {
    storage.warn("Your kept scripts could not be read and are left out.");
    return null;
  }
}

function takeKeptScripts(scripts) {
  for (const [name, text] of Object.entries(scripts)) {
    const own = ownName(name);
    if (linkNames.has(own) || ownScripts.get(own) === text) continue;
    try {
      writeScript(own, text);
      ownScripts.set(own, text);
    } catch (error) { storage.warn("A kept script could not be restored."); }
  }
}

// The kept scripts into the program's folder, before it starts.
export function restoreScripts() {
  takeKeptScripts(keptScripts() || {});
}

// Another tab opened a script (it is loadable here too), or forgot them all.
export function keptScriptsChanged(text) {
  if (text === null) return;
  try {
    takeKeptScripts(JSON.parse(text));
  } catch (error) { /* the next read tells */ }
}

// The kept scripts as the storage holds them now, or null when they
// cannot be read (for the editor, which keeps its own list).
export const readKeptScripts = keptScripts;

// One script kept, beside those kept already (by this tab or another).
// False when the storage is full or refused.
export function keepScript(name, text) {
  if (viewOnly) return false;
  const scripts = keptScripts() || {};
  scripts[name] = text;
  return storage.set(storage.kScriptsKey, JSON.stringify(scripts));
}

// One script no longer kept (the editor's Delete and Rename); the others,
// this tab's and another's, stay.
export function unkeepScript(name) {
  if (viewOnly) return true;
  const scripts = keptScripts() || {};
  if (!(name in scripts)) return true;
  delete scripts[name];
  return storage.set(storage.kScriptsKey, JSON.stringify(scripts));
}

// Listeners told of each script a link brings ("link") or a file opens ("file").
const scriptListeners = [];
export function onScriptAdded(listener) { scriptListeners.push(listener); }

// A script a link brought: there for this visit.
export function addLinkScript(name, text) {
  linkNames.add(name);
  ownScripts.set(name, text);
  writeScript(name, text);
  scriptListeners.forEach((listener) => listener("link", name, text));
}

// Why a file cannot be a script, or "" when it can be one.
function refusal(file, text) {
  if (file.size > kMaxScriptBytes) return " is larger than a script can be (256 KB)";
  if (/[\x00-\x08\x0e-\x19\x1b-\x1f]/.test(text)) return " is not a text file";
  return "";
}

function tellOpened(fileName, name) {
  const renamed = name !== scriptName(fileName) ? scriptName(fileName) + " is an example's name, so yours is " + name : "";
  if (state.overlay) flash((renamed ? renamed + ". " : "") + "Press a key to close this screen; then " + name + " runs.");
  else if (renamed) flash(renamed + ".");
}

// A file the user opened (the picker, or dropped on the page): kept, and
// loaded as if typed.
export function openScript(file) {
  if (!file) return;
  if (file.size > kMaxScriptBytes) {
    notice("Cannot open " + file.name + ": it" + refusal(file, ""));
    return;
  }
  file.arrayBuffer().then((buffer) => {
    const text = bytesToString(new Uint8Array(buffer));
    const why = refusal(file, text);
    if (why) {
      notice("Cannot open " + file.name + ": it" + why);
      return;
    }
    const name = ownName(scriptName(file.name));
    try {
      writeScript(name, text);
    } catch (error) {
      notice("Cannot open " + file.name + ": " + error);
      return;
    }
    linkNames.delete(name);
    ownScripts.set(name, text);
    keepScript(name, text);
    scriptListeners.forEach((listener) => listener("file", name, text));
    tellOpened(file.name, name);
    typeLine("load " + name);
  }, (error) => notice("Cannot read " + file.name + ": " + error));
}
