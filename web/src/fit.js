// Fitting the screen to the window, and the readable rows under it.
import { viewOnly } from "./visit.js";

const kWidth = 640, kHeight = 480;
// Every control stays in view with the screen: the rows above it and the
// rows of buttons below it (the share box too, once shown), and the
// timeline under it.
const kRowsInView = "#message, #timeline, #touch, #bar, #share-box, #watch";
// The editor beside the screen: its width for a window this wide, and the
// gap between them. It stands beside the screen only when the screen still
// has 640 CSS pixels of width; otherwise it goes under the screen.
export const kEditorGap = 16;
export function editorWidth(windowWidth) { return Math.round(Math.min(560, Math.max(300, windowWidth * 0.32))); }
// Below this many CSS pixels a screen row of text (8 screen pixels high)
// is hard to read: on a phone or tablet (where the keys it lacks stand in
// their own row too) the input row, the last report and the status are then
// also shown as text under the screen. A desktop window keeps the room for
// the screen.
const kReadableTextPixels = 8;
const kPhone = "(pointer: coarse), (max-width: 500px)";

// A phone held sideways: the screen takes the window's height (the buttons
// follow below it), and the readable rows stand beside it.
function isSideways() {
  return !viewOnly && window.innerWidth > window.innerHeight && window.innerHeight < 500 &&
         matchMedia("(pointer: coarse)").matches;
}

// The factor from screen pixels to device pixels for the room given.
function factorFor(width, height, ratio) {
  const byWidth = width * ratio / kWidth;
  // A window too low for the screen scrolls.
  const byHeight = height < 200 ? Infinity : height * ratio / kHeight;
  const room = Math.min(byWidth, byHeight);
  const whole = Math.floor(room);
  const narrow = room < ratio;  // narrower than 640 CSS pixels: a phone held upright
  return !narrow && whole >= 1 && (whole / room) ** 2 >= 2 / 3 ? whole : room;
}

// The largest whole factor in device pixels makes every screen pixel the
// same square of the display's pixels. When that leaves more than a third
// of the room unused (a display scale of 150 %, a window a little too
// small for the next factor), or the room is narrower than the screen (a
// phone), the screen fills the room instead, its pixels still hard-edged.
export function fit() {
  const canvas = document.getElementById("canvas");
  const mirror = document.getElementById("mirror");
  const ratio = window.devicePixelRatio || 1;
  const full = document.fullscreenElement === document.getElementById("stage") || viewOnly;
  const sideways = isSideways();
  document.body.classList.toggle("sideways", sideways);
  let width = full ? window.innerWidth : document.documentElement.clientWidth;
  const beside = !full && !sideways && width - editorWidth(width) - kEditorGap >= kWidth;
  document.body.classList.toggle("editor-beside", beside);
  if (beside) {
    document.body.style.setProperty("--editor-width", editorWidth(width) + "px");
    width -= editorWidth(width) + kEditorGap;
    // The rows above and below span both columns: measured at the widest
    // the screen may take, not at the width it had before.
    document.body.style.setProperty("--screen-width", width + "px");
  }
  let height = window.innerHeight;
  // The note below them may need a scroll. An embed's message (a broken
  // link) takes its row from the screen, so that nothing scrolls.
  // Sideways the timeline stands beside the screen, with the readable rows.
  if (sideways) {
    height -= document.getElementById("message").offsetHeight + 4;
    width -= document.getElementById("side").offsetWidth;
  } else if (!full) {
    for (const element of document.querySelectorAll(kRowsInView)) height -= element.offsetHeight;
    height -= 8;
  } else if (viewOnly) {
    height -= document.getElementById("message").offsetHeight;
  }
  let factor = factorFor(width, height, ratio);
  const small = !full && matchMedia(kPhone).matches && kHeight * factor / ratio < kHeight * kReadableTextPixels / 8;
  mirror.hidden = !small;
  if (small && !sideways) height -= mirror.offsetHeight;
  if (small) factor = factorFor(width, height, ratio);
  canvas.style.width = (Math.floor(kWidth * factor) / ratio) + "px";
  document.body.style.setProperty("--screen-width", canvas.style.width);
  canvas.style.height = (Math.floor(kHeight * factor) / ratio) + "px";
  document.body.style.setProperty("--screen-height", canvas.style.height);
}
