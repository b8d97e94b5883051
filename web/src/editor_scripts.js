// The editor's scripts: the learner's own, kept in the browser's storage
// with the scripts opened from files (scripts.js keeps them, merged across
// tabs), and this visit's copies (a link's scripts, a new or an example's
// copy not yet written in). Texts are kept as the program reads them: one
// byte a character, in the PC character set; the editor shows them as text.
import { isScriptText, scriptName } from "./link.js";
import { keepScript, ownScripts, readKeptScripts, unkeepScript, writeScript } from "./scripts.js";
import { pcText, stringToBytes } from "./text.js";

// name -> { bytes, kept, keepOnEdit, base }: base is the text as this tab
// last read it from the storage or wrote it there (null: never kept).
export const entries = new Map();

// The PC character set's characters as Unicode, and back.
const kPcCharacters = pcText(Uint8Array.from({ length: 256 }, (_, i) => i));
const kPcBytes = new Map([...kPcCharacters].map((character, byte) => [character, byte]));

export const bytesToText = (bytes) => pcText(stringToBytes(bytes));

// The text as the program's bytes; characters the PC set lacks become "?"
// (the screen could not show them), counted in missing.
export function textToBytes(text) {
  let bytes = "";
  let missing = 0;
  for (const character of text) {
    const byte = kPcBytes.get(character);
    if (byte === undefined) ++missing;
    bytes += String.fromCharCode(byte === undefined ? 63 : byte);
  }
  return { bytes, missing };
}

// A name as a learner may type it at the prompt after load: letters,
// digits, ".", "_" and "-", ending in .trt, not too long.
export function cleanName(typed) {
  const stem = scriptName(String(typed).trim()).replace(/\.trt$/i, "").slice(0, 56).replace(/[._-]+$/, "");
  return (stem || "script") + ".trt";
}

// The names the program's folder has besides ours (the examples).
let otherNames = new Set();
export function setOtherNames(names) { otherNames = new Set(names); }

export function isTaken(name) { return entries.has(name) || otherNames.has(name); }

// name, or name_2, name_3... when it is taken.
export function freeName(name) {
  if (!isTaken(name)) return name;
  const stem = name.replace(/\.trt$/, "");
  for (let i = 2; ; ++i) {
    const candidate = stem + "_" + i + ".trt";
    if (!isTaken(candidate)) return candidate;
  }
}

// The kept scripts, as the storage holds them.
export function readStore() {
  for (const [name, bytes] of Object.entries(readKeptScripts() || {}))
    entries.set(name, { bytes, kept: true, keepOnEdit: false, base: bytes });
}

export function addEntry(name, bytes, { kept = false, keepOnEdit = false } = {}) {
  entries.set(name, { bytes, kept, keepOnEdit, base: kept ? bytes : null });
}

// The script's text into the program's folder, where load finds it.
export function writeToProgram(name) {
  const entry = entries.get(name);
  ownScripts.set(name, entry.bytes);
  writeScript(name, entry.bytes);
}

// Writes a kept script into the storage. Returns "kept", "failed" (the
// storage is full or refused: the text stays here), or "moved" with the
// name it now has: another tab changed the same script since this tab
// read it, so this tab's text is kept under a new name beside the other's.
export function store(name) {
  const entry = entries.get(name);
  if (!entry || !entry.kept) return { result: "kept", name };
  const stored = readKeptScripts();
  const theirs = stored ? stored[name] : undefined;
  if (typeof theirs === "string" && theirs !== entry.base && theirs !== entry.bytes) {
    const moved = freeName(name);
    const mine = { bytes: entry.bytes, kept: true, keepOnEdit: false, base: null };
    entries.set(moved, mine);
    entry.bytes = entry.base = theirs;
    ownScripts.set(name, theirs);
    ownScripts.set(moved, mine.bytes);
    if (!keepScript(moved, mine.bytes)) return { result: "failed", name: moved };
    mine.base = mine.bytes;
    return { result: "moved", name: moved };
  }
  ownScripts.set(name, entry.bytes);
  if (!keepScript(name, entry.bytes)) return { result: "failed", name };
  entry.base = entry.bytes;
  return { result: "kept", name };
}

export function remove(name) {
  const entry = entries.get(name);
  entries.delete(name);
  ownScripts.delete(name);
  if (entry && entry.kept) unkeepScript(name);
}

// False when the storage refused the new name (the text stays here).
export function rename(from, to) {
  const entry = entries.get(from);
  entries.delete(from);
  entries.set(to, entry);
  ownScripts.delete(from);
  ownScripts.set(to, entry.bytes);
  if (!entry.kept) return true;
  entry.base = null;
  if (!keepScript(to, entry.bytes)) return false;
  entry.base = entry.bytes;
  unkeepScript(from);
  return true;
}

// Another tab changed the kept scripts: each of ours that has no change
// of its own since takes the other's text, and new ones are added.
// Returns the names whose text changed.
export function takeOtherTabs() {
  const stored = readKeptScripts();
  const changed = [];
  if (!stored) return changed;
  for (const [name, bytes] of Object.entries(stored)) {
    if (!isScriptText(bytes)) continue;
    const entry = entries.get(name);
    if (!entry) {
      entries.set(name, { bytes, kept: true, keepOnEdit: false, base: bytes });
      changed.push(name);
    } else if (entry.kept && entry.bytes === entry.base && bytes !== entry.base) {
      entry.bytes = entry.base = bytes;
      changed.push(name);
    }
  }
  return changed;
}
