// Fitting the screen to the window.
import { viewOnly } from "./visit.js";

const kWidth = 640, kHeight = 480;
// Every control stays in view with the screen: the rows above it and the
// rows of buttons below it (the share box too, once shown).
const kRowsInView = "#message, #touch, #bar, #share-box, #watch";

// The largest whole factor in device pixels makes every screen pixel the
// same square of the display's pixels. When that leaves more than a third
// of the room unused (a display scale of 150 %, a window a little too
// small for the next factor), or the room is narrower than the screen (a
// phone), the screen fills the room instead, its pixels still hard-edged.
export function fit() {
  const canvas = document.getElementById("canvas");
  const ratio = window.devicePixelRatio || 1;
  const full = document.fullscreenElement === document.getElementById("stage") || viewOnly;
  const width = full ? window.innerWidth : document.documentElement.clientWidth;
  let height = window.innerHeight;
  // The note below them may need a scroll. An embed's message (a broken
  // link) takes its row from the screen, so that nothing scrolls.
  if (!full) {
    for (const element of document.querySelectorAll(kRowsInView)) height -= element.offsetHeight;
    height -= 8;
  } else if (viewOnly) {
    height -= document.getElementById("message").offsetHeight;
  }
  const byWidth = width * ratio / kWidth;
  // A window too low for the screen (a phone held sideways) scrolls.
  const byHeight = height < 200 ? Infinity : height * ratio / kHeight;
  const room = Math.min(byWidth, byHeight);
  const whole = Math.floor(room);
  const narrow = room < ratio;  // narrower than 640 CSS pixels: a phone held upright
  const factor = !narrow && whole >= 1 && (whole / room) ** 2 >= 2 / 3 ? whole : room;
  canvas.style.width = (Math.floor(kWidth * factor) / ratio) + "px";
  canvas.style.height = (Math.floor(kHeight * factor) / ratio) + "px";
}
