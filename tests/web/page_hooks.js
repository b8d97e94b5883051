// The page as its tests open it: the shipped page (web/src/main.js) with
// hooks that let a test wait for the prompt and read what the program did.
// Bundled by tests/web/run.sh (and bench/web_speed.sh) in place of the
// shipped page.js; never part of the page that is served to users.
import { editorCreated, editorForTests } from "../../web/src/editor_panel.js";
import { entries as editorScripts } from "../../web/src/editor_scripts.js";
import { startPage } from "../../web/src/main.js";
import { eventsPending, push } from "../../web/src/program.js";
import { programToShare, shareLink } from "../../web/src/share.js";
import { timelineShown } from "../../web/src/timeline.js";

const page = startPage();
const state = page.state;
Object.assign(state, {
  waits: 0,              // times the program waited for a key
  presents: 0,
  replayed: false,       // a link's program has been handed to the program (or there was none)
  editorMade: false,     // the editor has been made (after the first prompt)
  stoppedAfter: null,    // commands the last stopped run had run
  firstPromptMs: null,   // since the page began to load
  firstPaintMs: null,    // the first frame after that
  lastWaitMs: null,      // when the program last began to wait for a key
  lastInputMs: null,     // when a key or a button last gave it an event
  lastDownload: null,    // the name and size of the last file given to download
  linesRun: 0,
});

// The tests' waits for the prompt end when the program waits with nothing
// left to do and a link's lines handed over.
let idleWaiters = [];
page.idle = () => state.waiting && eventsPending() === 0 && state.replayed && state.editorMade;
page.whenIdle = () => (page.idle() ? Promise.resolve() : new Promise((resolve) => idleWaiters.push(resolve)));
function tellIdle() {
  if (idleWaiters.length === 0 || !page.idle()) return;
  const waiters = idleWaiters;
  idleWaiters = [];
  waiters.forEach((resolve) => resolve());
}
page.linkReplayed.then(() => {
  state.replayed = true;
  tellIdle();
});
editorCreated.then(() => {
  state.editorMade = true;
  tellIdle();
});

// Each call of the program's interface that a test counts or times.
function after(name, record) {
  const original = page[name];
  page[name] = function (...args) {
    const result = original.apply(this, args);
    record(...args);
    return result;
  };
}
after("waitEvent", () => {
  ++state.waits;
  state.lastWaitMs = performance.now();
  if (state.firstPromptMs === null) {
    state.firstPromptMs = state.lastWaitMs;
    requestAnimationFrame(() => { state.firstPaintMs = performance.now(); });
  }
  tellIdle();
});
after("present", () => { ++state.presents; });
after("stopped", (commandsRun) => { state.stoppedAfter = commandsRun; });
after("lineDone", () => { ++state.linesRun; });
after("download", (bytes, name) => {
  state.lastDownload = { name, size: bytes.length };
  page.lastDownloadBytes = bytes;
});
for (const kind of ["keydown", "click", "input", "drop"])
  window.addEventListener(kind, () => { state.lastInputMs = performance.now(); }, true);

page.canvas = document.getElementById("canvas");
// The editor: its view, its marks, and the scripts it lists.
Object.defineProperty(page, "editor", { get: editorForTests });
page.editorScripts = editorScripts;
page.programToShare = programToShare;
// The timeline's place shown (null: the end), and events given to the
// program as the page's parts give them.
page.timelineShown = timelineShown;
page.push = push;
page.shareLink = shareLink;
// The window size the screen was last fitted to (the page fits it first).
page.fitted = innerWidth + "x" + innerHeight;
window.addEventListener("resize", () => { page.fitted = innerWidth + "x" + innerHeight; });
