// Share links: the lines run since the program last started and the
// user's scripts they load, made into a link; and a link's program
// replayed when the page opens with one.
import { fit } from "./fit.js";
import { isExitLine, loadedName, opensOverlay } from "./line_commands.js";
import { readLink, writeLink } from "./link.js";
import { typeLine } from "./program.js";
import { addLinkScript, ownScripts } from "./scripts.js";
import { flash, notice } from "./speech.js";
import { bytesToString } from "./text.js";
import { link, viewOnly } from "./visit.js";

const kBrokenLink = "This link could not be read";

// The lines run since the program last started: each as typed, with the
// command limit that stops it where the break key stopped it (N and a half:
// after command N, between two lines of a script), and for a
// line that loaded one of the user's scripts that script's text as it was.
let visitLines = [];

export function forgetVisitLines() { visitLines = []; }

// Each script's text as a line last loaded it: lines that loaded the same
// text share it.
const loadedTexts = new Map();

// A line that showed help or the list is replayed as it ran, its screen
// closed at once: the screen is the same, and so is the count of lines,
// which error reports give. scriptBytes: the text of the script the line
// loaded as the load found it (the editor may hold a newer one), or null.
export function lineRun(line, overlayShown, stoppedAfter, scriptBytes) {
  if (isExitLine(line)) return;
  const name = overlayShown ? null : loadedName(line);
  let script;
  if (name !== null && ownScripts.has(name) && scriptBytes) {
    script = bytesToString(scriptBytes);
    if (loadedTexts.get(name) === script) script = loadedTexts.get(name);
    else loadedTexts.set(name, script);
  }
  visitLines.push({ text: line, limit: stoppedAfter, script });
}

// The lines of this run and every script of the user's they load: each
// script's text as its first load found it, and a line that loaded it
// again after it changed carries the text it loaded.
export function programToShare() {
  const lines = [];
  const scripts = {};
  const inPlace = new Map();
  for (const { text, limit, script } of visitLines) {
    let entry = limit ? [text, limit] : text;
    if (script !== undefined) {
      const name = loadedName(text);
      if (!inPlace.has(name)) scripts[name] = script;
      else if (inPlace.get(name) !== script) entry = limit ? { line: text, limit, script } : { line: text, script };
      inPlace.set(name, script);
    }
    lines.push(entry);
  }
  return { lines, scripts };
}

export function shareLink() {
  return writeLink(programToShare(), location.href.replace(/#.*$/, ""));
}

// The Share button: the link and the code of an embed, shown and copied.
export function share() {
  shareLink().then((url) => {
    const shareField = document.getElementById("share-link");
    const embedField = document.getElementById("embed-code");
    shareField.value = url;
    embedField.value = '<iframe src="' + url + '&view" width="640" height="480" title="A turtle drawing"></iframe>';
    document.getElementById("share-box").hidden = false;
    fit();
    const copied = navigator.clipboard && window.isSecureContext
      ? navigator.clipboard.writeText(url).then(() => true, () => false) : Promise.resolve(false);
    copied.then((done) => {
      const text = done ? "The link is copied; paste it to share this drawing." : "Copy the link below to share this drawing.";
      flash(text);
    });
  }, (error) => notice(error.message));
}

// The link's program (if the page was opened with one) handed to the
// program; the promise settles when it has been, or was found broken.
export function replayLink() {
  if (link.program === null) return Promise.resolve();
  return readLink(link.program).then((program) => {
    for (const [name, text] of Object.entries(program.scripts)) addLinkScript(name, text);
    for (const { text, limit, script } of program.lines) {
      const before = script === undefined ? undefined : () => addLinkScript(loadedName(text), script);
      // Links made before a line that showed help or the list was shared
      // as it ran hold an empty line in its place, which replays as it
      // always did.
      typeLine(text, limit, { closesOverlay: opensOverlay(text), before });
    }
    // A reload shows the kept work, not the link's program again.
    if (!viewOnly) history.replaceState(null, "", location.pathname + location.search);
  }).catch((error) => {
    console.warn("share link: " + error);
    notice(kBrokenLink);
    fit();
  });
}
