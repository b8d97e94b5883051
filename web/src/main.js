// The wiring: the page's parts joined to its buttons and the browser's
// events, the program's interface made global as TurtlePage, and the
// program's Module settings, before turtle.js runs.
import * as exports from "./exports.js";
import { fit } from "./fit.js";
import { makeHost } from "./host.js";
import { startKeys } from "./keys.js";
import { kEvent, push, pushKey, state, typeLine } from "./program.js";
import { listExamples, openScript, restoreScripts } from "./scripts.js";
import { replayLink, share } from "./share.js";
import * as storage from "./storage.js";
import { startWatch } from "./watch.js";
import { viewOnly } from "./visit.js";

const $ = (id) => document.getElementById(id);

let forgetArmed = null;
function forgetWork() {
  const button = $("forget");
  if (forgetArmed === null) {
    button.textContent = "Really forget?";
    forgetArmed = setTimeout(() => {
      forgetArmed = null;
      button.textContent = "Forget my work";
    }, 5000);
    return;
  }
  storage.forget();
  location.replace(location.pathname + location.search);
}

// Buttons act on a click and never keep the focus: keys stay the program's.
function button(id, action) {
  const element = $(id);
  const canvas = $("screen");
  element.addEventListener("mousedown", (event) => event.preventDefault());
  element.addEventListener("click", () => {
    action();
    if (document.activeElement === element || document.activeElement === document.body) canvas.focus();
  });
}

function startButtons(page) {
  const canvas = $("screen");
  const fileInput = $("file");
  const examples = $("examples");
  button("open", () => fileInput.click());
  fileInput.addEventListener("change", () => {
    openScript(fileInput.files[0]);
    fileInput.value = "";
    canvas.focus();
  });
  button("save", exports.savePicture);
  button("svg", () => exports.saveSvg(page));
  button("stop", () => push({ kind: kEvent.stop }));
  button("share", share);
  button("forget", forgetWork);
  button("up", () => pushKey("ArrowUp"));
  button("down", () => pushKey("ArrowDown"));
  button("save-touch", exports.savePicture);
  button("stop-touch", () => push({ kind: kEvent.stop }));
  examples.addEventListener("change", () => {
    const name = examples.value;
    examples.selectedIndex = 0;
    if (name) typeLine("load " + name);
    canvas.focus();
  });
  for (const id of ["share-link", "embed-code"]) $(id).addEventListener("focus", (event) => event.target.select());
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
  const canvas = $("screen");
  if (viewOnly) document.body.classList.add("view");
  storage.openStorage();
  const page = makeHost(canvas);
  let replayed;
  page.linkReplayed = new Promise((resolve) => { replayed = resolve; });

  startKeys();
  startWatch();
  startButtons(page);
  startDropping();
  window.addEventListener("resize", fit);
  document.addEventListener("fullscreenchange", () => {
    fit();
    canvas.focus();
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
      listExamples($("examples"));
      storage.restoreHistory(window.Module.FS);
      restoreScripts();
      state.started = true;
      replayLink().finally(replayed);
    },
    onAbort: (what) => {
      $("message").textContent = "The program stopped: " + what;
    },
  };
  fit();
  if (!viewOnly) canvas.focus();
  return page;
}
