// The timeline under the screen: after a line has run (a typed line, a
// script from the editor or from load), and while a run is paused, the
// screen as it stood after any of its commands so far, as F10 would have
// paused there. The program makes each screen (src/web/page_review.cpp)
// while it waits at its prompt or paused, and shows it on the canvas; its
// own screen and state stay as they are, and any event it is given (a key,
// a line, a click, a button, F8 or F10) shows its own screen again.
import { editorMarkAsBefore, editorReviewMark } from "./editor_panel.js";
import { atRest, kEvent, onEventPushed, state } from "./program.js";
import { showRowsAsBefore, showRowsForAMoment, statusText } from "./speech.js";
import { pcText } from "./text.js";
import { viewOnly } from "./visit.js";
import { isAnimating } from "./watch.js";

const $ = (id) => document.getElementById(id);
const slider = $("timeline-slider");
const shownText = $("timeline-value");
const kButtons = ["timeline-start", "timeline-back", "timeline-forward", "timeline-end"];

// A line that ran more commands than this is counted (by running it again)
// only once the learner goes back through it.
const kCountAtOnce = 200000;
const kNotCounted = -2;

let length = null;   // the line's commands; kNotCounted; null: nothing to go back through
let stale = true;    // a line has run since the length was asked
let shown = null;    // the place the canvas shows; null or length: the line's end
let wanted = null;   // the place asked for, shown at the browser's next turn
let turnAsked = false;

function valueText(at) {
  if (length === kNotCounted) return "the end of the last line";
  if (at === 0) return "command 0 of " + length + ", the start";
  if (at === length) return "command " + at + " of " + length + ", the end";
  return "command " + at + " of " + length;
}

function showValue(at) {
  slider.value = String(at);
  slider.setAttribute("aria-valuetext", valueText(at));
  shownText.textContent = length === kNotCounted ? "end" : at + " / " + length;
}

// Enabled at the prompt with a line to go back through, and while a run
// is paused; otherwise the timeline says why it is not.
export function timelineUpdate() {
  const usable = length !== null && atRest() && !isAnimating();
  slider.disabled = !usable;
  for (const id of kButtons) $(id).disabled = !usable;
  if (length === null) {
    slider.max = "0";
    slider.value = "0";
    slider.setAttribute("aria-valuetext", "no line to go back through");
    shownText.textContent = "–";
  }
}

// A line has run: its places are asked for once the program is at rest.
export function timelineLineDone() {
  stale = true;
  endShown();
}

// A run paused: its places so far are asked for once it waits.
export function timelinePaused() { stale = true; }

// The program waits at its prompt, or paused, with nothing left to take.
export function timelineAtRest() {
  if (viewOnly) return;  // an embed shows no timeline
  if (stale && atRest()) {
    stale = false;
    setLength(Module._turtle_review_length(kCountAtOnce));
  }
  timelineUpdate();
}

function setLength(count) {
  length = count >= 0 || count === kNotCounted ? count : null;
  shown = null;
  if (length === null) return;
  slider.max = String(length === kNotCounted ? 1 : length);
  showValue(length === kNotCounted ? 1 : length);
}

// A line counted only when the learner first moves back through it.
function countNow() {
  if (length !== kNotCounted || !atRest()) return;
  setLength(Module._turtle_review_length(Infinity));
  timelineUpdate();
}

// The program shows its own screen again (an event was given to it, or
// the timeline reached the end): the readable rows and the editor's mark
// as they were.
function endShown() {
  wanted = null;
  if (shown !== null && shown !== length) {
    showRowsAsBefore();
    editorMarkAsBefore();
  }
  shown = null;
  if (length !== null && length !== kNotCounted) showValue(length);
}

function want(at) {
  countNow();
  if (length === null || length === kNotCounted || slider.disabled) return;
  wanted = Math.max(0, Math.min(length, at));
  showValue(wanted);
  // One screen at each turn of the browser: a drag's many steps over a
  // long line take only the last.
  if (turnAsked) return;
  turnAsked = true;
  setTimeout(showWanted, 0);
}

function showWanted() {
  turnAsked = false;
  if (wanted === null) return;
  const at = wanted;
  wanted = null;
  if (!atRest()) {
    endShown();
    return;
  }
  const result = Module._turtle_review_show(at);
  if (result === 1) {
    shown = at;
  } else {
    endShown();
    if (result === 0) setLength(-1);
    timelineUpdate();
  }
}

// Called by the program while it shows a place: the pause's rows there,
// where the next command stands, and the turtle then.
export function timelineShows(rows, commandNumber, column, x, y, heading) {
  showRowsForAMoment(pcText(rows), statusText(x, y, heading));
  editorReviewMark(commandNumber, column, state.running);
}

// Back to the end: the program's own screen.
export function timelineLeave() {
  if (shown !== null || wanted !== null) want(length);
}

// The review keys at the screen: one command back or on, the start, the end.
export function timelineKey(key) {
  if (slider.disabled) return false;
  countNow();
  const at = wanted ?? shown ?? length;
  if (key === "ArrowLeft") want(at - 1);
  else if (key === "ArrowRight") want(at + 1);
  else if (key === "Home") want(0);
  else if (key === "End") want(length);
  else return false;
  return true;
}

export function startTimeline() {
  slider.addEventListener("input", () => want(slider.valueAsNumber));
  // Counting first, so that the slider's first move has its true length.
  for (const kind of ["pointerdown", "keydown", "focus"]) slider.addEventListener(kind, countNow);
  const buttons = { "timeline-start": "Home", "timeline-back": "ArrowLeft", "timeline-forward": "ArrowRight",
                    "timeline-end": "End" };
  for (const [id, key] of Object.entries(buttons)) {
    const button = $(id);
    // A click leaves the focus where it was.
    button.addEventListener("mousedown", (event) => event.preventDefault());
    button.addEventListener("click", () => timelineKey(key));
  }
  onEventPushed((event) => {
    endShown();
    // A paused run may go on: the timeline waits until it pauses again.
    if (event.kind === kEvent.animation || state.running) timelineUpdate();
  });
  timelineUpdate();
}

// The place shown, for the tests: null at the end.
export function timelineShown() { return shown === length ? null : shown; }
