// Scripts the learner can load: the examples that come with the page, the
// scripts the user opened (kept between visits) and those a link brought
// (for this visit only), each written into the program's folder.
import { notice, show } from "./speech.js";
import { isScriptName, isScriptText, scriptName } from "./link.js";
import * as storage from "./storage.js";
import { bytesToString, stringToBytes } from "./text.js";
import { state, typeLine } from "./program.js";
import { viewOnly } from "./visit.js";

const kScriptFolder = "/turtle/";

// Name to text, each character one byte.
export const ownScripts = new Map();
const keptScripts = new Set();

function writeScript(name, text) {
  Module.FS.writeFile(kScriptFolder + name, stringToBytes(text));
}

// The examples that come with the page, as the menu offers them.
export function listExamples(menu) {
  try {
    for (const name of Module.FS.readdir(kScriptFolder).filter((n) => n.endsWith(".trt")).sort()) {
      const option = document.createElement("option");
      option.value = option.textContent = name;
      menu.appendChild(option);
    }
  } catch (error) { /* no examples to offer */ }
}

// The kept scripts into the program's folder, before it starts.
export function restoreScripts() {
  const kept = storage.get(storage.kScriptsKey);
  if (kept !== null) {
    try {
      const scripts = JSON.parse(kept);
      for (const [name, text] of Object.entries(scripts)) {
        if (!isScriptName(name) || !isScriptText(text)) throw new Error(name);
        ownScripts.set(name, text);
        keptScripts.add(name);
      }
    } catch (error) {
      storage.warn("Your kept scripts could not be read and are left out.");
    }
  }
  for (const [name, text] of ownScripts) {
    try { writeScript(name, text); } catch (error) { storage.warn("A kept script could not be restored."); }
  }
}

function keepScripts() {
  const scripts = {};
  for (const name of keptScripts) scripts[name] = ownScripts.get(name);
  storage.set(storage.kScriptsKey, JSON.stringify(scripts));
}

// A script a link brought: there for this visit.
export function addLinkScript(name, text) {
  ownScripts.set(name, text);
  writeScript(name, text);
}

// A file the user opened (the picker, or dropped on the page): kept, and
// loaded as if typed.
export function openScript(file) {
  if (!file) return;
  file.arrayBuffer().then((buffer) => {
    const name = scriptName(file.name);
    const text = bytesToString(new Uint8Array(buffer));
    try {
      writeScript(name, text);
    } catch (error) {
      notice("Cannot open " + file.name + ": " + error);
      return;
    }
    ownScripts.set(name, text);
    keptScripts.add(name);
    if (!viewOnly) keepScripts();
    if (state.overlay) show("Press a key to close this screen; then " + name + " runs.");
    else show("");
    typeLine("load " + name);
  }, (error) => notice("Cannot read " + file.name + ": " + error));
}
