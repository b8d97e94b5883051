// The message row beside the screen, and the text screen readers follow:
// the live region that says what a line or a screen said, and the status
// with the turtle's place after each line.

const message = document.getElementById("message");
const spoken = document.getElementById("spoken");
const statusRow = document.getElementById("status");
const mirrorReport = document.getElementById("mirror-report");
const mirrorStatus = document.getElementById("mirror-status");
let reportedDuringLine = false;

// A report the screen shows (an error and its line, a notice), for the
// live region and the readable rows under a small screen.
export function report(text) {
  rowsBefore = null;
  say(spokenRows(text));
  mirrorReport.textContent = text;
  reportedDuringLine = true;
}

let noticeShown = "";
// The live region holds what the last line (or screen) said; the next
// thing said after a line has ended starts it afresh.
let freshSpeech = true;

// A notice (in red: something is wrong) stays until another replaces it;
// a message comes and goes, in red only when it tells of a failure.
export function show(text, good = false) {
  message.textContent = text || noticeShown;
  message.classList.toggle("told", Boolean(text) && good);
}

export function notice(text) {
  noticeShown = text;
  show(text);
  say(text);
}

// Rows as a screen reader is given them: without the spaces that put a
// caret under its command, which mean nothing read out.
export function spokenRows(text) { return text.replace(/^ +/gm, ""); }

export function say(text) {
  if (!text) return;
  if (freshSpeech) spoken.textContent = "";
  freshSpeech = false;
  const paragraph = document.createElement("p");
  paragraph.textContent = text;
  spoken.appendChild(paragraph);
}

// What is said next starts the live region afresh.
export function startFreshSpeech() { freshSpeech = true; }

// A short message beside the screen, where the window puts it in its
// title, gone after a few seconds; good: it tells of a success.
const kMessageMs = 4000;
let messageTimer = null;
export function flash(text, good = true) {
  show(text, good);
  say(text);
  clearTimeout(messageTimer);
  messageTimer = setTimeout(() => { if (message.textContent === text) show(""); }, kMessageMs);
}

function roundForSpeech(value) { return String(Math.round(value * 100) / 100); }

export function statusText(x, y, heading) {
  return "X " + roundForSpeech(x) + ", Y " + roundForSpeech(y) + ", heading " + heading;
}

// The readable rows under a small screen as the screen shows them now (a
// paused run's): what a moment's rows go back to.
export function showRows(reportText, status) {
  rowsBefore = null;
  mirrorReport.textContent = reportText;
  mirrorStatus.textContent = status;
}

// The readable rows under a small screen for a moment (the screen shows a
// place gone back to, or a click's answer): the report's row, and the
// status when given; then as they were.
let rowsBefore = null;
export function showRowsForAMoment(reportText, status = null) {
  if (rowsBefore === null) rowsBefore = { report: mirrorReport.textContent, status: mirrorStatus.textContent };
  mirrorReport.textContent = reportText;
  mirrorStatus.textContent = status === null ? rowsBefore.status : status;
}
export function showRowsAsBefore() {
  if (rowsBefore === null) return;
  mirrorReport.textContent = rowsBefore.report;
  mirrorStatus.textContent = rowsBefore.status;
  rowsBefore = null;
}

export function showStatus(x, y, heading) {
  rowsBefore = null;
  const status = statusText(x, y, heading);
  statusRow.textContent = status;
  mirrorStatus.textContent = status;
  // The screen's report goes when the next line runs without one.
  if (!reportedDuringLine) mirrorReport.textContent = "";
  reportedDuringLine = false;
  say(status);
  freshSpeech = true;
}
