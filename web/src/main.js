// The wiring: the page's parts joined to its buttons and the browser's
// events, the program's interface made global as TurtlePage, and the
// program's Module settings, before turtle.js runs.
import { editorReady, startEditor } from "./editor_panel.js";
import * as exports from "./exports.js";
import { mendRename } from "./files.js";
import { fit } from "./fit.js";
import { makeHost } from "./host.js";
import { startKeys } from "./keys.js";
import { startPointing } from "./point.js";
import { kEvent, push, pushKey, state, typeLine } from "./program.js";
import { keptScriptsChanged, listExamples, openScript, restoreScripts } from "./scripts.js";
import { replayLink, share } from "./share.js";
import { show } from "./speech.js";
import * as storage from "./storage.js";
import { startTimeline } from "./timeline.js";
import { startWatch } from "./watch.js";
import { readFragment } from "./link.js";
import { viewOnly } from "./visit.js";

const $ = (id) => document.getElementById(id);

// Forget my work asks first, in a dialog of its own: a quick double tap
// on the button cannot answer it, as its second tap falls outside it or
// comes too soon after it opened.
const kForgetAnswerDelayMs = 500;
function startForgetting() {
  const dialog = $("forget-dialog");
  let openedAt = 0;
  button("forget", () => {
    openedAt = performance.now();
    dialog.showModal();
  });
  $("forget-no").addEventListener("click", () => dialog.close());
  $("forget-yes").addEventListener("click", () => {
    if (performance.now() - openedAt < kForgetAnswerDelayMs) return;
    storage.forget();
    location.replace(location.pathname + location.search);
  });
  dialog.addEventListener("close", () => $("screen").focus());
}

// Buttons act on a click and never keep the focus: keys stay the program's.
function button(id, action) {
  const element = $(id);
  const screen = $("screen");
  element.addEventListener("mousedown", (event) => event.preventDefault());
  element.addEventListener("click", () => {
    action();
    if (document.activeElement === element || document.activeElement === document.body) screen.focus();
  });
}

function startButtons(page) {
  const screen = $("screen");
  const fileInput = $("file");
  const examples = $("examples");
  button("open", () => fileInput.click());
  fileInput.addEventListener("change", () => {
    openScript(fileInput.files[0]);
    fileInput.value = "";
    screen.focus();
  });
  button("save", exports.savePicture);
  button("svg", () => exports.saveSvg(page));
  button("stop", () => push({ kind: kEvent.stop }));
  button("share", share);
  startForgetting();
  button("up", () => pushKey("ArrowUp"));
  button("down", () => pushKey("ArrowDown"));
  button("save-touch", exports.savePicture);
  button("stop-touch", () => push({ kind: kEvent.stop }));
  startExamplesMenu(examples);
  for (const id of ["share-link", "embed-code"]) $(id).addEventListener("focus", (event) => event.target.select());
}

// The examples menu types the line that loads the one chosen, with a
// click or with Enter; its arrow keys only move the choice.
function startExamplesMenu(examples) {
  const screen = $("screen");
  let choosingByKeys = false;
  function choose() {
    const name = examples.value;
    examples.selectedIndex = 0;
    choosingByKeys = false;
    if (!name) return;
    if (state.overlay) show("Press a key to close this screen; then " + name + " runs.", true);
    typeLine("load " + name);
    screen.focus();
  }
  examples.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && examples.value) {
      event.preventDefault();
      choose();
    } else if (event.key.startsWith("Arrow") || ["Home", "End", "PageUp", "PageDown"].includes(event.key)) {
      choosingByKeys = true;
    }
  });
  examples.addEventListener("mousedown", () => { choosingByKeys = false; });
  examples.addEventListener("change", () => { if (!choosingByKeys) choose(); });
}

function startDropping() {
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    openScript(event.dataTransfer.files[0]);
  });
}

// Starts the page and returns the program's interface. The promise
// linkReplayed settles once the program the page was opened with (if
// any) has been handed to the program, or found broken.
export function startPage() {
  const screen = $("screen");
  if (viewOnly) document.body.classList.add("view");
  storage.openStorage();
  const page = makeHost($("canvas"));
  let replayed;
  page.linkReplayed = new Promise((resolve) => { replayed = resolve; });

  startKeys();
  startPointing();
  startEditor();
  startWatch();
  startTimeline();
  startButtons(page);
  startDropping();
  window.addEventListener("resize", fit);
  document.addEventListener("fullscreenchange", () => {
    fit();
    screen.focus();
  });
  // A link pasted into the address bar of a tab that has the page open
  // opens it, as in a new tab.
  window.addEventListener("hashchange", () => {
    if (readFragment(location.hash).program !== null) location.reload();
  });
  if ("serviceWorker" in navigator && window.isSecureContext)
    window.addEventListener("load", () => navigator.serviceWorker.register("sw.js").catch(() => {}));

  window.TurtlePage = page;
  window.Module = {
    // The page has no standard input: "load" with no name reads nothing
    // rather than asking in a dialog.
    stdin: () => null,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // Before the program starts: the examples into the menu, the kept
    // history and scripts into its files, then a link's program.
    onRuntimeInitialized: () => {
      mendRename(window.Module.FS);
      listExamples($("examples"));
      storage.restoreHistory(window.Module.FS);
      restoreScripts();
      storage.followOtherTabs(window.Module.FS, keptScriptsChanged);
      editorReady([...$("examples").options].map((option) => option.value).filter(Boolean));
      state.started = true;
      replayLink().finally(replayed);
    },
    onAbort: (what) => {
      $("message").textContent = "The program stopped: " + what;
    },
  };
  fit();
  if (!viewOnly) screen.focus();
  return page;
}
