// Keys and touch: every key typed while no other text field has the focus
// belongs to the program; a phone's on-screen keyboard types through an
// invisible field over the input row; the input row is mirrored as text.
import { pushKey, state } from "./program.js";
import { timelineKey, timelineLeave } from "./timeline.js";
import { viewOnly } from "./visit.js";

// The screen: the textbox that has the keys, around the screen.
const screen = document.getElementById("screen");
const stage = document.getElementById("stage");
const keysField = document.getElementById("keys");
const inputRowText = document.getElementById("input-row");
const timelineSlider = document.getElementById("timeline-slider");
const mirrorInput = document.getElementById("mirror-input");

// The timeline keeps the keys that move it and Tab; Escape leaves it for
// the screen, and any other key is the program's, as on a button.
const kTimelineKeys = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End", "PageUp", "PageDown",
                               "Tab"]);
function onTimelineKey(event) {
  if (event.key !== "Escape") return kTimelineKeys.has(event.key) || kModifiers.has(event.key);
  event.preventDefault();
  timelineLeave();
  screen.focus();
  return true;
}

// Ctrl with Left, Right, Home or End goes back and forth through the last
// line wherever the keys are the program's, as in the window.
const kReviewKeys = new Set(["ArrowLeft", "ArrowRight", "Home", "End"]);
function isReviewKey(event) {
  return event.ctrlKey && !event.altKey && !event.shiftKey && kReviewKeys.has(event.key);
}

function isTextField(element) {
  if (!element || element === keysField || element === timelineSlider) return false;
  return element.tagName === "TEXTAREA" || element.isContentEditable ||
         (element.tagName === "INPUT" && !["button", "checkbox", "radio", "file", "submit"].includes(element.type));
}

export function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
}

// Keys the browser keeps for itself, as the program has no use for them:
// zoom, reload, find, the address bar, print and help. Ctrl+V pastes, and
// the text pasted is typed (see onPaste).
const kBrowserKeys = new Set(["F1", "F3", "F5", "F6", "F7"]);
const kBrowserCtrlKeys = new Set(["=", "+", "-", "_", "0", "r", "f", "g", "l", "p", "t", "n", "w", "v",
                                  "tab", "pageup", "pagedown"]);

const kModifiers = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock", "OS"]);

function isBrowserKey(event) {
  if (kBrowserKeys.has(event.key) && !event.ctrlKey && !event.altKey) return true;
  if (event.key === "Insert" && event.shiftKey) return true;  // paste
  if (!event.ctrlKey || event.altKey) return false;
  return event.shiftKey || kBrowserCtrlKeys.has(event.key.toLowerCase());
}

// A control the keyboard reached by Tab (a button, the examples menu):
// it keeps the keys that work it, and the focus moves on with Tab.
function isControl(element) {
  return element instanceof HTMLElement && element !== screen && element !== keysField &&
         element !== document.body && element !== document.documentElement;
}
const kMenuKeys = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End", "PageUp", "PageDown"]);
function controlKeepsKey(element, key) {
  if (key === "Tab" || key === "Enter" || key === " ") return true;
  return element.tagName === "SELECT" && kMenuKeys.has(key);
}

// Tab leaves the screen when the input row is empty, after Escape, or
// while a run is paused (for the timeline); otherwise it is the program's,
// as in the window.
let afterEscape = false;
function tabLeavesScreen() { return inputRow === "" || afterEscape || (state.running && state.waiting); }

// Keys taken by the program, whose release the browser must not see
// either (a button with the focus would act on the release of Space).
const takenKeys = new Set();

// Every key typed while no other text field has the focus belongs to the
// program, wherever the focus is, but for those that work a control with
// the focus, Tab to leave the screen, and the browser's own shortcuts.
function onKeyDown(event) {
  if (viewOnly || isTextField(event.target) || event.target.closest?.("dialog")) return;
  if (event.target === timelineSlider && onTimelineKey(event)) return;
  if (event.key === "F11" || event.key === "F12" || event.metaKey || event.isComposing) return;
  if (isReviewKey(event) && timelineKey(event.key)) {
    event.preventDefault();
    return;
  }
  // The on-screen keyboard's keys come as text in the field's input events.
  if (event.target === keysField && (event.key === "Unidentified" || event.key === "Process")) return;
  // A modifier alone does nothing yet, and leaves the focus where it is.
  if (kModifiers.has(event.key) || isBrowserKey(event)) return;
  if (isControl(event.target) && controlKeepsKey(event.target, event.key)) return;
  if (event.key === "Tab" && tabLeavesScreen()) return;
  afterEscape = event.key === "Escape";
  event.preventDefault();
  takenKeys.add(event.code);
  if (event.target !== keysField && event.target !== screen) screen.focus();
  if (event.altKey && event.key === "Enter") {
    if (!event.repeat) toggleFullscreen();
    return;
  }
  pushKey(event.key, event.ctrlKey, event.altKey);
}

function onKeyUp(event) {
  if (takenKeys.delete(event.code)) event.preventDefault();
}

// Text pasted (Ctrl+V, Shift+Insert, the browser's menu) while no text
// field has the focus is typed, a line break as Enter.
function onPaste(event) {
  if (viewOnly || isTextField(event.target) || event.target.closest?.("dialog")) return;
  const text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
  event.preventDefault();
  for (const character of text.replace(/\r\n?/g, "\n")) pushKey(character === "\n" ? "Enter" : character);
}

// The on-screen keyboard's text: what changed in the field since the
// program last set it becomes Backspaces and typed characters.
let fieldText = "";
function onFieldInput() {
  const now = keysField.value;
  let same = 0;
  while (same < now.length && same < fieldText.length && now[same] === fieldText[same]) ++same;
  for (let i = same; i < fieldText.length; ++i) pushKey("Backspace");
  for (const character of now.slice(same)) pushKey(character === "\n" ? "Enter" : character);
  fieldText = now;
}
function onFieldBeforeInput(event) {
  if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") {
    event.preventDefault();
    pushKey("Enter");
  }
}

// The input row as the program last showed it, for the field's text; set
// when the program waits, so a burst of keys shows only its end.
let inputRow = "";
export function setInputRow(text) { inputRow = text; }
export function showInputRow() {
  inputRowText.textContent = inputRow;
  mirrorInput.textContent = ">>" + inputRow + "_";
  if (keysField.value !== inputRow) keysField.value = inputRow;
  fieldText = inputRow;
}

export function startKeys() {
  document.addEventListener("keydown", onKeyDown);
  document.addEventListener("keyup", onKeyUp);
  document.addEventListener("paste", onPaste);
  keysField.addEventListener("input", onFieldInput);
  keysField.addEventListener("beforeinput", onFieldBeforeInput);
  // A tap opens the on-screen keyboard; a click gives the keys to the screen.
  let lastPointer = "mouse";
  screen.addEventListener("pointerdown", (event) => { lastPointer = event.pointerType; });
  screen.addEventListener("click", () => {
    if (viewOnly) return;
    if (lastPointer === "mouse") screen.focus();
    else keysField.focus();
  });
  // A click on the page's background keeps the keys where they were.
  document.addEventListener("mousedown", (event) => {
    if (event.target === document.body || event.target === document.documentElement || event.target === stage) {
      event.preventDefault();
      if (!viewOnly && document.activeElement !== keysField) screen.focus();
    }
  });
}
