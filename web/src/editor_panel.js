// The editor beside (or under) the screen: the learner's scripts in a
// list, Run and its keys, and where a report or a pause stands marked in
// the text. Run hands the text to the program as a file and types
// "load NAME" for the learner, so the program numbers, reports and runs it
// exactly as a script loaded at the prompt.
import * as store from "./editor_scripts.js";
import { fit } from "./fit.js";
import { download } from "./exports.js";
import { kEvent, push, pushKey, state, typeLine } from "./program.js";
import { onScriptAdded, readKeptScripts } from "./scripts.js";
import { notice, say } from "./speech.js";
import * as storage from "./storage.js";
import { bytesToString, stringToBytes } from "./text.js";
import { viewOnly } from "./visit.js";

const $ = (id) => document.getElementById(id);
const kShownKey = storage.kEditorKey;
const kSaveDelayMs = 400;

let editor = null;
let saveTimer = null;
let dirty = false;         // the shown text has changes not yet taken into its entry
let takingOtherTab = false;
const toldOnce = new Set();

// The program's side: the input row as last shown at the prompt, and the
// number of the last line that ended (the next typed line is one more).
let inputRow = "";
let lastLineNumber = 0;
// The run the editor asked for: the line it typed, the half-typed line to
// put back, the number of that line once it runs.
let pendingRun = null;
let linkScriptShown = false;
// The last line that ended, when it was the editor's run of a script not
// changed since: its name, and the number of the line that loaded it (the
// timeline marks the command it shows in it).
let reviewedRun = null;
// The mark a place gone back to or a click's answer replaced, put back
// after them; undefined when none is replaced.
let markBefore;

function tellOnce(key, text) {
  if (toldOnce.has(key)) return;
  toldOnce.add(key);
  notice(text);
}

function entry() { return store.entries.get(editor.name); }

// The shown text into its entry, and a kept script into the storage.
function saveNow() {
  if (!editor) return;
  clearTimeout(saveTimer);
  saveTimer = null;
  const name = editor.name;
  const current = store.entries.get(name);
  if (!current) return;
  if (dirty) {
    dirty = false;
    const { bytes, missing } = store.textToBytes(editor.text());
    if (missing > 0) tellOnce("missing", "The turtle's screen has no letter for some characters in " + name + "; the script has ? for them.");
    current.bytes = bytes;
    if (current.keepOnEdit) {
      current.kept = true;
      current.keepOnEdit = false;
      listScripts();
    }
  }
  if (viewOnly || !current.kept || current.bytes === current.base) return;
  const saved = store.store(name);
  if (saved.result === "failed") {
    tellOnce("failed " + saved.name, saved.name + " could not be kept: the browser's storage is full or refused. " +
             "Download it to keep it; it stays here while the page is open.");
  } else if (saved.result === "moved") {
    notice(name + " was changed in another tab. That text stays as " + name + "; yours is kept as " + saved.name + ".");
    show(saved.name, true);
  }
}

function scheduleSave() {
  dirty = true;
  if (saveTimer === null) saveTimer = setTimeout(saveNow, kSaveDelayMs);
}

function listScripts() {
  const menu = $("editor-scripts");
  menu.textContent = "";
  for (const [name, item] of [...store.entries].sort(([a], [b]) => a.localeCompare(b))) {
    const option = document.createElement("option");
    option.value = name;
    option.textContent = item.kept || item.keepOnEdit ? name : name + " (not kept)";
    menu.appendChild(option);
  }
  menu.value = editor.name || "";
  const shown = entry();
  $("editor-keep").hidden = !shown || shown.kept || shown.keepOnEdit;
}

// Shows the script called name; same: the editor already holds its text.
function show(name, same = false) {
  if (editor.name !== null && editor.name !== name) saveNow();
  const item = store.entries.get(name);
  if (!same) editor.show(name, store.bytesToText(item.bytes));
  else editor.rename(editor.name, name);
  editor.view.contentDOM.setAttribute("aria-label",
    "Script " + name + ": turtle commands, one line after another. Ctrl+Enter runs it; Escape then Tab leaves the editor.");
  if (!viewOnly) storage.set(kShownKey, name);
  listScripts();
}

function newEntry(base, bytes, options) {
  const name = store.freeName(base);
  store.addEntry(name, bytes, options);
  return name;
}

// The name the learner gives, made one that can be typed after load.
function askName(question, suggested) {
  const typed = window.prompt(question, suggested);
  if (typed === null || typed.trim() === "") return null;
  const name = store.cleanName(typed);
  const wanted = typed.trim().endsWith(".trt") ? typed.trim() : typed.trim() + ".trt";
  if (name !== wanted)
    notice("A script's name has only letters, digits, '.', '_' and '-', so it is " + name + ".");
  return name;
}

// -- the buttons

// Saves the editor's script and writes it into the program's folder; the
// line that loads it, or null (with a notice) when it could not be written.
function scriptIntoProgram() {
  saveNow();
  try {
    store.writeToProgram(editor.name);
  } catch (error) {
    notice("Cannot run " + editor.name + ": " + error);
    return null;
  }
  editor.mark(null);
  return "load " + editor.name;
}

export function run() {
  if (!editor) return;
  if (!editor.name || !state.started) return;
  const line = scriptIntoProgram();
  if (!line) return;
  pendingRun = { name: editor.name, line, halfTyped: state.running ? "" : inputRow, skip: state.running ? 1 : 0 };
  typeLine(line);
}

// F10 in the editor: the script runs paused before its first command, or
// a paused run goes one command on.
function step() {
  if (!editor) return;
  if (state.running) {
    push({ kind: kEvent.step });
    return;
  }
  if (!editor.name || !state.started || state.overlay || state.ended) return;
  const line = scriptIntoProgram();
  if (!line) return;
  pendingRun = { name: editor.name, line, halfTyped: inputRow, skip: 0 };
  for (let i = 0; i < inputRow.length + 1; ++i) pushKey("End");
  for (let i = 0; i < inputRow.length; ++i) pushKey("Backspace");
  for (const character of line) pushKey(character);
  pushKey("F10");
}

function newScript() {
  if (!editor) return;
  const name = askName("Name of the new script:", store.freeName("drawing.trt"));
  if (name === null) return;
  const free = store.freeName(name);
  if (free !== name) notice("There is a script called " + name + " already; the new one is " + free + ".");
  store.addEntry(free, "", { kept: true });
  store.entries.get(free).base = null;
  show(free);
  saveNow();
  editor.focus();
}

function renameScript() {
  if (!editor) return;
  const from = editor.name;
  const name = askName("New name for " + from + ":", from);
  if (name === null || name === from) return;
  if (store.isTaken(name)) {
    notice("There is a script called " + name + " already; " + from + " keeps its name.");
    return;
  }
  saveNow();
  if (!store.rename(from, name)) tellOnce("failed " + name, name + " could not be kept: the browser's storage is full or refused.");
  editor.rename(from, name);
  show(name, true);
}

function deleteScript() {
  if (!editor) return;
  const name = editor.name;
  if (!window.confirm("Delete " + name + "? It cannot be brought back.")) return;
  clearTimeout(saveTimer);
  saveTimer = null;
  dirty = false;
  store.remove(name);
  editor.forget(name);
  editor.rename(name, null);
  if (store.entries.size === 0) newEntry("drawing.trt", "", { keepOnEdit: true });
  show([...store.entries.keys()].sort()[0]);
}

function downloadScript() {
  if (!editor) return;
  saveNow();
  download(stringToBytes(entry().bytes), editor.name, "text/plain");
}

// A visit's copy kept: under a new name when a kept script has its name.
function keepScript() {
  if (!editor) return;
  const name = editor.name;
  const item = entry();
  saveNow();
  item.kept = true;
  item.base = null;
  if (name in (readKeptScripts() || {})) {
    store.entries.delete(name);
    const free = store.freeName(name);
    store.entries.set(free, item);
    notice("You have a script called " + name + " already; this one is kept as " + free + ".");
    editor.rename(name, free);
    show(free, true);
  }
  dirty = false;
  const saved = store.store(editor.name);
  if (saved.result === "failed") tellOnce("failed " + saved.name, saved.name + " could not be kept: the browser's storage is full or refused.");
  listScripts();
}

// -- what the program tells

export function editorProgramOpened() { lastLineNumber = 0; }

export function editorInputRow(text) { inputRow = text; }

// The line of the editor's script that a report or pause of the program
// names by its number, or 0 when it is not the editor's run: the load line
// counts as the next after the last that ended, and line N of the script
// runs as N - 1 after it.
function scriptLine(commandNumber) {
  if (!pendingRun || pendingRun.skip > 0 || editor.name !== pendingRun.name) return 0;
  return ((commandNumber - ((lastLineNumber + 1) | 0)) | 0) + 1;
}

export function editorReported(text, commandNumber, column) {
  const line = scriptLine(commandNumber);
  if (line < 1 || column < 0) return;
  editor.mark("error", line, column);
  // The caret row, the last, stands under its command: spaces, "^", the message.
  const message = text.slice(text.lastIndexOf("\n") + 1).trimStart().replace(/^\^/, "");
  say(pendingRun.name + ", line " + line + ": " + message);
}

export function editorPaused(commandNumber, column) {
  const line = scriptLine(commandNumber);
  if (line >= 1) editor.mark("step", line, column);
}

// A line ended: the one that ran when Run was pressed (stopped first), or
// the editor's own, after which the half-typed line is typed again.
export function editorLineDone(line, commandNumber) {
  const firstNumber = (lastLineNumber + 1) | 0;
  lastLineNumber = commandNumber;
  reviewedRun = null;
  markBefore = undefined;
  if (!pendingRun) return;
  if (pendingRun.skip > 0) {
    --pendingRun.skip;
    return;
  }
  if (line !== pendingRun.line) return;
  reviewedRun = { name: pendingRun.name, firstNumber };
  const { halfTyped } = pendingRun;
  pendingRun = null;
  const marked = editor.marked();
  if (marked && marked.kind === "step") editor.mark(null);
  for (const character of halfTyped) pushKey(character);
}

// The timeline shows the screen paused before the command at column of
// line commandNumber (-1: in a macro's body): marked as a step is, when the
// line was the editor's run of the script shown (paused: the run under way).
export function editorReviewMark(commandNumber, column, paused) {
  if (!editor) return;
  let line = 0;
  if (paused) line = scriptLine(commandNumber);
  else if (reviewedRun && editor.name === reviewedRun.name) line = ((commandNumber - reviewedRun.firstNumber) | 0) + 1;
  if (line < 1) return;
  if (markBefore === undefined) markBefore = editor.currentMark();
  editor.mark("step", line, column);
}

// A click's answer: the command is written in line scriptLine of the
// script called scriptName (empty: typed at the prompt), whose text was
// lineText, at column. Marked when it is the script shown and that line
// still reads so.
export function editorAnswerMark(scriptName, scriptLine, lineText, column) {
  if (!editor || scriptName !== editor.name) return;
  const doc = editor.view.state.doc;
  if (scriptLine < 1 || scriptLine > doc.lines || !doc.line(scriptLine).text.startsWith(lineText)) return;
  if (markBefore === undefined) markBefore = editor.currentMark();
  editor.mark("drew", scriptLine, column);
}

// The timeline back at the end, or the answer gone: the mark as it was.
export function editorMarkAsBefore() {
  if (!editor || markBefore === undefined) return;
  editor.putMark(markBefore);
  markBefore = undefined;
}

// -- starting

// A click leaves the focus where it was (in the editor, with a phone's
// keyboard open).
function button(id, action) {
  const element = $(id);
  element.addEventListener("mousedown", (event) => event.preventDefault());
  element.addEventListener("click", action);
}

// The editor itself is made once its code has come, after the program has
// started, so that the first prompt comes no later for it; until then what
// it is handed waits.
let waiting = [];
let created;
export const editorCreated = new Promise((resolve) => { created = resolve; });
function whenCreated(action) {
  if (editor) action();
  else waiting.push(action);
}

// The editor's code (CodeMirror, web/src/editor.js) is a bundle of its
// own beside page.js, fetched once the program has started: the first
// prompt waits for none of it. A name the bundler leaves alone.
const kEditorBundle = "./editor.js";
const loadEditorCode = () => import(kEditorBundle);

function createView({ createEditor }) {
  editor = createEditor($("editor-text"), {
    label: "Script editor",
    onChange: () => {
      reviewedRun = null;
      markBefore = undefined;
      if (!takingOtherTab) scheduleSave();
    },
    extraKeys: [
      { key: "Mod-Enter", run: () => { run(); return true; } },
      { key: "F10", run: () => { step(); return true; } },
      { key: "F8", run: () => { if (state.running) push({ kind: kEvent.pause }); return true; } },
    ],
  });
}

export function startEditor() {
  button("run", run);
  button("editor-new", newScript);
  button("editor-rename", renameScript);
  button("editor-delete", deleteScript);
  button("editor-download", downloadScript);
  button("editor-keep", keepScript);
  $("editor-scripts").addEventListener("change", (event) => show(event.target.value));
  // An example chosen opens as the learner's own copy (and runs, as before).
  $("examples").addEventListener("change", (event) => {
    const example = event.target.value;
    if (!example || !state.started || !editor) return;
    try {
      const bytes = bytesToString(Module.FS.readFile("/turtle/" + example));
      show(newEntry("my_" + example, bytes, { keepOnEdit: true }));
    } catch (error) { /* the example is not there to copy */ }
  });
  onScriptAdded((how, name, bytes) => whenCreated(() => {
    if (how === "file") {
      store.entries.set(name, { bytes, kept: !viewOnly, keepOnEdit: false, base: bytes });
      editor.forget(name);
      show(name);
    } else {
      // A link's script: this visit's copy, beside a kept one of that name.
      const taken = store.entries.has(name);
      const copy = taken ? newEntry(name, bytes, {}) : name;
      if (!taken) store.addEntry(name, bytes, {});
      if (!linkScriptShown) {
        linkScriptShown = true;
        show(copy);
      } else {
        listScripts();
      }
    }
  }));
  window.addEventListener("storage", (event) => {
    if (event.key !== storage.kScriptsKey || !editor || !editor.name) return;
    if (dirty) saveNow();
    const changed = store.takeOtherTabs();
    if (changed.includes(editor.name)) {
      takingOtherTab = true;
      editor.replace(store.bytesToText(entry().bytes));
      takingOtherTab = false;
    }
    if (changed.length) listScripts();
  });
  window.addEventListener("pagehide", saveNow);
  document.addEventListener("visibilitychange", () => { if (document.hidden) saveNow(); });
}

// Once the program's files are there: the kept scripts, and the one shown last.
export function editorReady(exampleNames) {
  store.setOtherNames(exampleNames);
  store.readStore();
  const last = storage.get(kShownKey);
  if (store.entries.size === 0) newEntry("drawing.trt", "", { keepOnEdit: true });
  loadEditorCode().then((code) => {
    createView(code);
    show(last !== null && store.entries.has(last) ? last : [...store.entries.keys()].sort()[0]);
    const actions = waiting;
    waiting = [];
    actions.forEach((action) => action());
    fit();  // the page's height changed with the editor's text, and maybe its scroll bar
    created();
  }, (error) => {
    notice("The script editor could not be loaded (" + error.message + "); the screen works as before.");
  });
}

export const editorForTests = () => editor;
