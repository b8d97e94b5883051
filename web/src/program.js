// The program's side of the page: what it is doing, and the queue of
// events (keys, typed lines, buttons) it takes one at a time when it asks.
import { show } from "./speech.js";

export const kEvent = { key: 1, stop: 2, line: 3, lineLimit: 4, speed: 5, pause: 6, step: 7, animation: 8, point: 9 };

export const state = {
  waiting: false,   // paused until a key comes
  running: false,   // a typed line is running
  ended: false,
  overlay: false,   // help or list is on the screen, waiting for a key
  started: false,   // the program has read the kept files and runs
};

// A queue read from its head: a long link queues tens of thousands of
// events at once, and taking each from the front of an array would move
// all the others every time.
let events = [];
let head = 0;
let wake = null;      // resumes the program paused for an event
// Lines held back until the program is at its prompt again.
let heldLines = [];
// A line given that shows help or the list, whose screen a key is to close
// as soon as it opens (a link's program replays the sharer's so).
let overlayToClose = false;

// Told of each event given to the program (the timeline: the program then
// shows its own screen again).
const pushWatchers = [];
export function onEventPushed(watcher) { pushWatchers.push(watcher); }

export function push(event) {
  events.push(event);
  for (const watcher of pushWatchers) watcher(event);
  if (wake) {
    const resume = wake;
    wake = null;
    resume();
  }
}

export function pushKey(text, ctrl = false, alt = false) {
  if (state.ended) show("");
  push({ kind: kEvent.key, text, ctrl, alt });
}

// A line typed for the user (an opened script, an example, a link's
// line): at the prompt it is typed at once; while help or list waits for
// its key, or the program has ended, it waits until the prompt is back.
// options.closesOverlay: the line shows help or the list, which a key then
// closes; options.before: done just before the line is typed, once every
// line before it has run (a link puts a script's text in place so).
export function typeLine(text, limit = 0, options = {}) {
  const line = { text, limit, ...options };
  const atRest = state.waiting && queued() === 0;
  if (state.overlay || state.ended || !state.started || overlayToClose || heldLines.length > 0 ||
      (line.before && !atRest)) {
    heldLines.push(line);
    if (state.ended) pushKey("Escape");  // starts the program again
    return;
  }
  sendLine(line);
}

function sendLine(line) {
  if (line.before) line.before();
  if (state.running) push({ kind: kEvent.stop });
  push({ kind: kEvent.lineLimit, text: String(line.limit) });
  push({ kind: kEvent.line, text: line.text });
  if (line.closesOverlay) overlayToClose = true;
}

// At the prompt with nothing queued: the held lines go, up to the first
// that must wait for the ones before it to run.
function releaseHeldLines() {
  const lines = heldLines;
  heldLines = [];
  for (const [i, line] of lines.entries()) {
    if (heldLines.length > 0 || overlayToClose || (line.before && i > 0)) heldLines.push(line);
    else sendLine(line);
  }
}

// Help or the list shown or closed; one a given line opened is closed at once.
export function overlayChanged(shown) {
  state.overlay = shown;
  if (shown && overlayToClose) {
    overlayToClose = false;
    push({ kind: kEvent.key, text: "Escape", ctrl: false, alt: false });
  }
}

export function nextEvent() {
  if (head === events.length) return undefined;
  const event = events[head++];
  if (head === events.length) {
    events = [];
    head = 0;
  }
  return event;
}

const queued = () => events.length - head;

// Events queued or lines held back, not yet taken by the program.
export function eventsPending() { return queued() + heldLines.length + (overlayToClose ? 1 : 0); }

// The program waits at its prompt with nothing left to take: not running a
// line or paused in one, not over help or the list, not ended.
export function atPrompt() { return atRest() && !state.running; }

// The program waits at its prompt, or paused in a line, with nothing left
// to take.
export function atRest() {
  return state.started && state.waiting && !state.overlay && !state.ended && eventsPending() === 0;
}

// The program waits for its next event: at once when one is queued
// (held lines are let go at the prompt), otherwise until one comes.
// onIdle runs when it is left waiting with nothing to do.
export function waitEvent(onIdle) {
  if (!state.overlay && heldLines.length > 0 && queued() === 0) releaseHeldLines();
  if (queued() > 0) return Promise.resolve();
  state.waiting = true;
  onIdle();
  return new Promise((resolve) => { wake = resolve; }).then(() => { state.waiting = false; });
}
