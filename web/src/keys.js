// Keys and touch: every key typed while no other text field has the focus
// belongs to the program; a phone's on-screen keyboard types through an
// invisible field over the input row; the input row is mirrored as text.
import { pushKey } from "./program.js";
import { viewOnly } from "./visit.js";

const canvas = document.getElementById("screen");
const stage = document.getElementById("stage");
const keysField = document.getElementById("keys");
const inputRowText = document.getElementById("input-row");

function isTextField(element) {
  if (!element || element === keysField) return false;
  return element.tagName === "TEXTAREA" || element.isContentEditable ||
         (element.tagName === "INPUT" && !["button", "checkbox", "radio", "file", "submit"].includes(element.type));
}

export function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
}

// Every key typed while no other text field has the focus belongs to the
// program, wherever the focus is (a button, the page itself).
function onKeyDown(event) {
  if (viewOnly || isTextField(event.target)) return;
  if (event.key === "F11" || event.key === "F12" || event.metaKey || event.isComposing) return;
  // The on-screen keyboard's keys come as text in the field's input events.
  if (event.target === keysField && (event.key === "Unidentified" || event.key === "Process")) return;
  event.preventDefault();
  if (event.target !== keysField && event.target !== canvas) canvas.focus();
  if (event.altKey && event.key === "Enter") {
    if (!event.repeat) toggleFullscreen();
    return;
  }
  pushKey(event.key, event.ctrlKey, event.altKey);
}

// A button with the focus would act on the release of Space.
function onKeyUp(event) {
  if (!viewOnly && !isTextField(event.target) && event.target !== keysField) event.preventDefault();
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
  inputRowText.textContent = ">>" + inputRow;
  if (keysField.value !== inputRow) keysField.value = inputRow;
  fieldText = inputRow;
}

export function startKeys() {
  document.addEventListener("keydown", onKeyDown);
  document.addEventListener("keyup", onKeyUp);
  keysField.addEventListener("input", onFieldInput);
  keysField.addEventListener("beforeinput", onFieldBeforeInput);
  // A tap opens the on-screen keyboard; a click gives the keys to the screen.
  let lastPointer = "mouse";
  canvas.addEventListener("pointerdown", (event) => { lastPointer = event.pointerType; });
  canvas.addEventListener("click", () => {
    if (viewOnly) return;
    if (lastPointer === "mouse") canvas.focus();
    else keysField.focus();
  });
  // A click on the page's background keeps the keys where they were.
  document.addEventListener("mousedown", (event) => {
    if (event.target === document.body || event.target === document.documentElement || event.target === stage) {
      event.preventDefault();
      if (!viewOnly && document.activeElement !== keysField) canvas.focus();
    }
  });
}
