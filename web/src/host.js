// The page's interface to the program: the functions its back end
// (src/web) calls through the global TurtlePage. Nothing here calls into
// the program but Save SVG, which only reads the lines it keeps, and the
// timeline, which asks for screens only while the program waits at its
// prompt or paused and changes nothing of its state, so the program is never entered
// in a way that could disturb it while paused.
import { editorInputRow, editorLineDone, editorPaused, editorProgramOpened, editorReported } from "./editor_panel.js";
import * as exports from "./exports.js";
import { showInputRow, setInputRow } from "./keys.js";
import { answerClosed, answered } from "./point.js";
import { nextEvent, overlayChanged, state, waitEvent } from "./program.js";
import { forgetVisitLines, lineRun } from "./share.js";
import { flash, report, say, show, showRows, showStatus, startFreshSpeech, statusText } from "./speech.js";
import { keepHistory } from "./storage.js";
import { pcText } from "./text.js";
import { timelineAtRest, timelineLineDone, timelinePaused, timelineShows, timelineUpdate } from "./timeline.js";
import { animationEnded, animationProgress, showRunning, showSpeed, storedSpeed } from "./watch.js";

const kWidth = 640, kHeight = 480;

export function makeHost(canvas) {
  const context = canvas.getContext("2d", { alpha: false });
  let image = null;        // the program's RGBA copy of the screen, in its own memory
  let yieldDone = null;    // resumes the program paused for a moment
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const resume = yieldDone;
    yieldDone = null;
    if (resume) resume();
  };

  const page = {
    state,

    // Called by the back end.
    open() {
      state.ended = false;
      forgetVisitLines();
      editorProgramOpened();
      return context !== null;
    },
    // The pixels are read where the program keeps them; the view is made
    // anew when its memory has grown (and so moved).
    present(memory, address, left, top, width, height) {
      if (width === 0 || height === 0) return;
      if (image === null || image.data.buffer !== memory || image.address !== address) {
        image = new ImageData(new Uint8ClampedArray(memory, address, kWidth * kHeight * 4), kWidth, kHeight);
        image.address = address;
      }
      context.putImageData(image, 0, 0, left, top, width, height);
    },
    nextEvent,
    waitEvent() {
      return waitEvent(() => {
        showInputRow();
        timelineAtRest();
      });
    },
    yieldToBrowser() {
      return new Promise((resolve) => {
        yieldDone = resolve;
        channel.port2.postMessage(0);
      });
    },
    setRunning(running) {
      state.running = running;
      showRunning(running);
      timelineUpdate();
    },
    // The program saved its history file: the lines typed since the last
    // save, the one that runs now among them (kept now, it is there when
    // the page is closed or reloaded while it runs).
    historySaved() { keepHistory(Module.FS); },
    // The commands a line stopped by the break key had run: the share
    // link learns them from the line's end, so the page needs them not.
    stopped() {},
    showSpeed,
    chosenSpeed: storedSpeed,
    sleep(milliseconds) { return new Promise((resolve) => setTimeout(resolve, milliseconds)); },
    download(bytes, name, type) { exports.download(bytes, name, type); },
    animationProgress,
    gifStart: exports.gifStart,
    gifFrame: exports.gifFrame,
    gifEnd(cancelled) {
      const bytes = exports.gifEnd(cancelled);
      animationEnded(bytes !== null);
      if (bytes !== null) page.download(bytes, "turtle.gif", "image/gif");
    },
    message: flash,
    ended(code) {
      state.ended = true;
      timelineLineDone();
      timelineUpdate();
      keepHistory(Module.FS);  // the program saved its last lines as it ended
      const text = code === 0 ? "The program has ended; press a key to start it again."
                              : "The program could not start: this browser gives the page no canvas to draw on.";
      show(text);
      say(text);
    },

    // Called by the program's observers (src/web/page_mirror.cpp).
    // commandNumber: the line's number in the count the report shows;
    // column: where the caret stands in the line run (-1 for a notice).
    reported(bytes, commandNumber, column) {
      const text = pcText(bytes);
      report(text);
      editorReported(text, commandNumber, column);
    },
    // A run paused before the command at column of line commandNumber
    // (-1: in a macro's body); rows: the pause's text as the screen shows
    // it, and the turtle's place, for the readable rows under a small screen.
    paused(commandNumber, column, rows, x, y, heading) {
      showRows(pcText(rows), statusText(x, y, heading));
      editorPaused(commandNumber, column);
      timelinePaused();
    },
    overlay(shown, bytes) {
      overlayChanged(shown);
      timelineUpdate();
      if (!shown) show("");
      if (shown) {
        startFreshSpeech();
        say(pcText(bytes));
      }
    },
    inputRow(bytes) {
      const text = pcText(bytes);
      setInputRow(text);
      editorInputRow(text);
    },
    // stoppedAfter: the command limit that stops the line where the break
    // key stopped it (N and a half: after command N, between two lines of
    // a script), or 0.
    // commandNumber: the number of the last line counted (a script's last).
    // script: the bytes of the script the line loaded, as it found them, or null.
    lineDone(bytes, x, y, heading, overlayShown, stoppedAfter, commandNumber, script) {
      lineRun(pcText(bytes), overlayShown, stoppedAfter, script);
      editorLineDone(pcText(bytes), commandNumber);
      showStatus(x, y, heading);
      timelineLineDone();
    },
    // The timeline's place shown: the pause's rows there, where its next
    // command stands (as paused tells it), and the turtle then.
    reviewed: timelineShows,
    // A click's answer, and its going (src/web/page_review.cpp).
    answered,
    answerClosed,
  };
  return page;
}
