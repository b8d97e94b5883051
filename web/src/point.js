// Pointing at the screen: a click or a tap on a pixel at the prompt asks
// the program which command drew it. The program draws its answer in the
// message area until the next key (src/mainloop/review_mode.cpp, as in the
// window); the page reads it out, shows it in the readable rows and marks
// the command in the editor when it is written in the script shown.
import { editorAnswerMark, editorMarkAsBefore } from "./editor_panel.js";
import { atPrompt, kEvent, push } from "./program.js";
import { say, showRowsAsBefore, showRowsForAMoment, spokenRows, startFreshSpeech } from "./speech.js";
import { pcText } from "./text.js";
import { viewOnly } from "./visit.js";

const kWidth = 640, kHeight = 480;

// The screen's pixel under the click, or null outside it.
function pixelAt(canvas, event) {
  const box = canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - box.left) * kWidth / box.width);
  const y = Math.floor((event.clientY - box.top) * kHeight / box.height);
  return x >= 0 && x < kWidth && y >= 0 && y < kHeight ? { x, y } : null;
}

// A click during a run, over help or the list, or with keys still to be
// taken does nothing; the screen is focused (a tap opens the keyboard) as
// before, keys.js sees to that.
export function startPointing() {
  const canvas = document.getElementById("canvas");
  canvas.addEventListener("click", (event) => {
    if (viewOnly || !atPrompt()) return;
    const pixel = pixelAt(canvas, event);
    if (pixel) push({ kind: kEvent.point, text: pixel.x + "," + pixel.y });
  });
}

// Called by the program: the answer drawn (its rows), whether a command
// drew the pixel, and where that command is written.
export function answered(rows, drawn, script, scriptLine, line, column) {
  const text = pcText(rows);
  showRowsForAMoment(text);
  startFreshSpeech();
  say(spokenRows(text));
  if (drawn) editorAnswerMark(pcText(script), scriptLine, pcText(line), column);
}

// The answer has gone with the next key.
export function answerClosed() {
  showRowsAsBefore();
  editorMarkAsBefore();
}
