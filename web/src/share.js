// Share links: the lines run since the program last started and the
// user's scripts they load, made into a link; and a link's program
// replayed when the page opens with one.
import { fit } from "./fit.js";
import { loadedName, readLink, writeLink } from "./link.js";
import { typeLine } from "./program.js";
import { addLinkScript, ownScripts } from "./scripts.js";
import { flash, notice } from "./speech.js";
import { holdHistory } from "./storage.js";
import { link, viewOnly } from "./visit.js";

const kBrokenLink = "This link could not be read";

// The lines run since the program last started: each as typed, with the
// commands after which the break key stopped it.
let visitLines = [];

export function forgetVisitLines() { visitLines = []; }

// A line that only showed help or the list leaves nothing to replay but
// its place in the count of lines, which error reports give.
export function lineRun(line, overlayShown, stoppedAfter) {
  if (overlayShown) visitLines.push(["", 0]);
  else if (!/^(exit|EXIT)$/.test(line)) visitLines.push([line, stoppedAfter]);
}

// The lines of this run and every script of the user's they load.
export function programToShare() {
  const lines = visitLines.map(([text, limit]) => (limit ? [text, limit] : text));
  const scripts = {};
  for (const [text] of visitLines) {
    const name = loadedName(text);
    if (name !== null && ownScripts.has(name)) scripts[name] = ownScripts.get(name);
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
    holdHistory();
    for (const [text, limit] of program.lines) typeLine(text, limit);
    // A reload shows the kept work, not the link's program again.
    if (!viewOnly) history.replaceState(null, "", location.pathname + location.search);
  }).catch((error) => {
    console.warn("share link: " + error);
    notice(kBrokenLink);
    fit();
  });
}
