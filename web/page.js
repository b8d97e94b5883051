// The page around the program: the canvas it draws on, the queue of key
// events it reads, the buttons, the scaling of the screen, the text that
// screen readers follow, share links and the work kept between visits. The
// program (turtle.js and turtle.wasm) calls the functions of TurtlePage from
// its back end (src/web); nothing here calls into it but Save SVG, which
// only reads the lines the program keeps, so the program is never entered
// in a way that could disturb it while it is paused.
"use strict";

const TurtlePage = (() => {
  const kWidth = 640, kHeight = 480;
  const kEvent = { key: 1, stop: 2, line: 3, lineLimit: 4, speed: 5, pause: 6, step: 7, animation: 8 };
  const kSpeedKey = "turtle.speed";
  const kScriptFolder = "/turtle/";
  const kHistoryFile = "/state/turtle/history";
  const kHistoryKey = "turtle.history";
  const kScriptsKey = "turtle.scripts";
  // A link replays at most this much program text, however well it packs.
  const kMaxProgramBytes = 1 << 20;
  const kMaxLineLength = 255;
  const kBrokenLink = "This link could not be read";
  const kRowsInView = "body > header, #message, #touch, #bar";

  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const stage = $("stage");
  const stopButton = $("stop");
  const message = $("message");
  const fileInput = $("file");
  const keysField = $("keys");
  const spoken = $("spoken");
  const statusText = $("status");
  const inputRowText = $("input-row");
  const examples = $("examples");
  const context = canvas.getContext("2d", { alpha: false });
  let image = null;  // the program's RGBA copy of the screen, in its own memory

  const link = readFragment(location.hash);
  const viewOnly = link.view;
  if (viewOnly) document.body.classList.add("view");

  const events = [];
  let wake = null;            // resumes the program paused for an event
  let idleWaiters = [];       // the tests' promises for the next idle moment
  let yieldDone = null;       // resumes the program paused for a moment
  let gif = null;             // the animation being saved: its colours and frames
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const resume = yieldDone;
    yieldDone = null;
    if (resume) resume();
  };

  // What the program is doing, for the page and for its tests.
  const state = {
    waits: 0,              // times the program waited for a key
    presents: 0,
    waiting: false,        // paused until a key comes
    running: false,        // a typed line is running
    ended: false,
    overlay: false,        // help or list is on the screen, waiting for a key
    started: false,        // the program has read the kept files and runs
    replayed: false,       // a link's program has been handed to the program (or there was none)
    stoppedAfter: null,    // commands the last stopped run had run
    firstPromptMs: null,   // since the page began to load
    firstPaintMs: null,    // the first frame after that
    lastWaitMs: null,      // when the program last began to wait for a key
    lastInputMs: null,     // when a key or a button last gave it an event
    lastDownload: null,    // the name and size of the last animation or SVG given to download
    linesRun: 0,
    animating: false,      // Save animation is making its GIF
    animationProgress: 0,  // the share of it done, 0 to 1
  };

  // The lines run since the program last started, for share links: each
  // as typed, with the commands after which the break key stopped it.
  let visitLines = [];
  // Scripts the user opened (kept between visits) and those a link brought
  // (for this visit only): name to text, each character one byte.
  const ownScripts = new Map();
  const keptScripts = new Set();
  // Lines held back until the program is at its prompt again.
  let heldLines = [];

  // -- messages and the text for screen readers

  let noticeShown = "";
  function show(text) { message.textContent = text || noticeShown; }
  // A notice stays until another replaces it; messages come and go.
  function notice(text) {
    noticeShown = text;
    show(text);
    say(text);
  }

  // The bytes of the PC character set above 127, as Unicode.
  const kPcHigh = "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" +
                  "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
  function pcText(bytes) {
    let text = "";
    for (const byte of bytes) text += byte < 128 ? String.fromCharCode(byte) : kPcHigh[byte - 128];
    return text;
  }

  // The live region holds what the last line (or screen) said; the next
  // thing said after a line has ended starts it afresh.
  let freshSpeech = true;
  function say(text) {
    if (!text) return;
    if (freshSpeech) spoken.textContent = "";
    freshSpeech = false;
    const paragraph = document.createElement("p");
    paragraph.textContent = text;
    spoken.appendChild(paragraph);
  }

  function roundForSpeech(value) { return String(Math.round(value * 100) / 100); }

  // -- storage: failures are told once and never stop the page

  const storage = (() => {
    let area = null;
    const told = new Set();
    function warn(text) {
      if (told.has(text)) return;
      told.add(text);
      notice(text);
    }
    if (!viewOnly) {
      try {
        area = window.localStorage;
        area.getItem(kHistoryKey);
      } catch (error) {
        area = null;
        warn("This browser keeps nothing for this page, so your lines and scripts are gone when you leave.");
      }
    }
    return {
      get(key) {
        if (!area) return null;
        try { return area.getItem(key); } catch (error) { warn("Your kept work could not be read."); return null; }
      },
      set(key, value) {
        if (!area) return false;
        try {
          area.setItem(key, value);
          return true;
        } catch (error) {
          warn("The browser's storage for this page is full or refused; new work is not kept.");
          return false;
        }
      },
      forget() {
        if (!area) return;
        try {
          area.removeItem(kHistoryKey);
          area.removeItem(kScriptsKey);
        } catch (error) { /* nothing was kept then */ }
      },
      warn,
    };
  })();

  function bytesToString(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return text;
  }
  function stringToBytes(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  // A script's name must be typeable at the prompt: plain letters, digits
  // and a few marks, and not too long.
  function scriptName(fileName) {
    let name = fileName.replace(/[^A-Za-z0-9._-]/g, "_").replace(/^[._-]+/, "");
    if (name.length > 60) name = name.slice(name.length - 60);
    return name || "script.trt";
  }
  const isScriptName = (name) => typeof name === "string" && name === scriptName(name);

  function readKeptScripts() {
    const kept = storage.get(kScriptsKey);
    if (kept === null) return;
    try {
      const scripts = JSON.parse(kept);
      for (const [name, text] of Object.entries(scripts)) {
        if (!isScriptName(name) || typeof text !== "string" || /[^\x00-\xff]/.test(text)) throw new Error(name);
        ownScripts.set(name, text);
        keptScripts.add(name);
      }
    } catch (error) {
      storage.warn("Your kept scripts could not be read and are left out.");
    }
  }

  function keepScripts() {
    const scripts = {};
    for (const name of keptScripts) scripts[name] = ownScripts.get(name);
    storage.set(kScriptsKey, JSON.stringify(scripts));
  }

  function writeScript(name, text) {
    Module.FS.writeFile(kScriptFolder + name, stringToBytes(text));
  }

  // Before the program starts: the kept history and scripts into its files,
  // the examples into the menu.
  function prepareFiles() {
    const FS = Module.FS;
    try {
      for (const name of FS.readdir(kScriptFolder).filter((n) => n.endsWith(".trt")).sort()) {
        const option = document.createElement("option");
        option.value = option.textContent = name;
        examples.appendChild(option);
      }
    } catch (error) { /* no examples to offer */ }
    const history = storage.get(kHistoryKey);
    if (history !== null) {
      try {
        FS.mkdirTree(kHistoryFile.slice(0, kHistoryFile.lastIndexOf("/")));
        FS.writeFile(kHistoryFile, stringToBytes(history));
      } catch (error) {
        storage.warn("Your kept lines could not be read.");
      }
    }
    readKeptScripts();
    for (const [name, text] of ownScripts) {
      try { writeScript(name, text); } catch (error) { storage.warn("A kept script could not be restored."); }
    }
    state.started = true;
    if (link.program === null) state.replayed = true;
    else replayLink();
  }

  function keepHistory() {
    if (viewOnly) return;
    try {
      storage.set(kHistoryKey, bytesToString(Module.FS.readFile(kHistoryFile)));
    } catch (error) { /* no line kept yet */ }
  }

  // -- the program's events

  function push(event) {
    state.lastInputMs = performance.now();
    events.push(event);
    if (wake) {
      const resume = wake;
      wake = null;
      resume();
    }
  }

  function pushKey(text, ctrl = false, alt = false) {
    if (state.ended) show("");
    push({ kind: kEvent.key, text, ctrl, alt });
  }

  // A line typed for the user (an opened script, an example, a link's
  // line): at the prompt it is typed at once; while help or list waits for
  // its key, or the program has ended, it waits until the prompt is back.
  function typeLine(text, limit = 0) {
    if (state.overlay || state.ended || !state.started) {
      heldLines.push([text, limit]);
      if (state.ended) pushKey("Escape");  // starts the program again
      return;
    }
    if (state.running) push({ kind: kEvent.stop });
    push({ kind: kEvent.lineLimit, text: String(limit) });
    push({ kind: kEvent.line, text });
  }

  function releaseHeldLines() {
    const lines = heldLines;
    heldLines = [];
    lines.forEach(([text, limit]) => typeLine(text, limit));
  }

  // -- share links: the lines and the scripts, deflated, in the fragment

  function readFragment(hash) {
    const result = { program: null, view: false };
    for (const part of hash.replace(/^#/, "").split("&")) {
      if (part === "view") result.view = true;
      else if (part.startsWith("program=")) result.program = part.slice("program=".length);
    }
    return result;
  }

  function toBase64Url(bytes) {
    return btoa(bytesToString(bytes)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }
  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) throw new Error("not base64url");
    return stringToBytes(atob(text.replace(/-/g, "+").replace(/_/g, "/")));
  }

  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  // Inflates at most limit bytes; more is an error, however little came in.
  async function inflate(bytes, limit) {
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate")).getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        reader.cancel().catch(() => {});
        throw new Error("too long");
      }
      parts.push(value);
    }
    const whole = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      whole.set(part, at);
      at += part.length;
    }
    return whole;
  }

  // The name a line loads, or null when it loads nothing.
  function loadedName(line) {
    if (!line.startsWith("load")) return null;
    let name = line.slice(4);
    for (let i = 0; i < 2 && name.startsWith(" "); ++i) name = name.slice(1);
    return name;
  }

  const isTypeable = (line) => typeof line === "string" && line.length <= kMaxLineLength && !/[\x00-\x1f]/.test(line);

  // A program from a link, checked: every line typeable and loading only
  // plain names, every script with a name that could be typed.
  function checkProgram(program) {
    if (typeof program !== "object" || program === null || !Array.isArray(program.lines)) throw new Error("no lines");
    const lines = program.lines.map((entry) => {
      const [text, limit] = Array.isArray(entry) ? entry : [entry, 0];
      if (!isTypeable(text) || !Number.isSafeInteger(limit) || limit < 0) throw new Error("bad line");
      const name = loadedName(text);
      if (name !== null && (name.includes("/") || name.includes("\\") || name === "." || name === ".."))
        throw new Error("loads from elsewhere");
      return [text, limit];
    });
    const scripts = program.scripts || {};
    if (typeof scripts !== "object" || Array.isArray(scripts)) throw new Error("bad scripts");
    for (const [name, text] of Object.entries(scripts)) {
      if (!isScriptName(name) || typeof text !== "string" || /[^\x00-\xff]/.test(text)) throw new Error("bad script");
    }
    return { lines, scripts };
  }

  async function readLink(code) {
    if (code.length > 2 * kMaxProgramBytes) throw new Error("too long");
    const text = new TextDecoder("utf-8", { fatal: true }).decode(await inflate(fromBase64Url(code), kMaxProgramBytes));
    return checkProgram(JSON.parse(text));
  }

  function replayLink() {
    readLink(link.program).then((program) => {
      for (const [name, text] of Object.entries(program.scripts)) {
        ownScripts.set(name, text);
        writeScript(name, text);
      }
      for (const [text, limit] of program.lines) typeLine(text, limit);
      // A reload shows the kept work, not the link's program again.
      if (!viewOnly) history.replaceState(null, "", location.pathname + location.search);
    }).catch((error) => {
      console.warn("share link: " + error);
      notice(kBrokenLink);
    }).finally(() => {
      state.replayed = true;
      tellIdle();
    });
  }

  // The lines of this run and every script of the user's they load.
  function programToShare() {
    const lines = visitLines.map(([text, limit]) => (limit ? [text, limit] : text));
    const scripts = {};
    for (const [text] of visitLines) {
      const name = loadedName(text);
      if (name !== null && ownScripts.has(name)) scripts[name] = ownScripts.get(name);
    }
    return { lines, scripts };
  }

  async function shareLink() {
    const bytes = new TextEncoder().encode(JSON.stringify(programToShare()));
    if (bytes.length > kMaxProgramBytes) throw new Error("The program is too long to share (over 1 MB).");
    const base = location.href.replace(/#.*$/, "");
    return base + "#program=" + toBase64Url(await deflate(bytes));
  }

  function share() {
    shareLink().then((url) => {
      const shareField = $("share-link"), embedField = $("embed-code");
      shareField.value = url;
      embedField.value = '<iframe src="' + url + '&view" width="640" height="480" title="A turtle drawing"></iframe>';
      $("share-box").hidden = false;
      fit();
      const copied = navigator.clipboard && window.isSecureContext
        ? navigator.clipboard.writeText(url).then(() => true, () => false) : Promise.resolve(false);
      copied.then((done) => {
        const text = done ? "The link is copied; paste it to share this drawing." : "Copy the link below to share this drawing.";
        show(text);
        say(text);
      });
    }, (error) => notice(error.message));
  }

  // -- keys

  function isTextField(element) {
    if (!element || element === keysField) return false;
    return element.tagName === "TEXTAREA" || element.isContentEditable ||
           (element.tagName === "INPUT" && !["button", "checkbox", "radio", "file", "submit"].includes(element.type));
  }

  function toggleFullscreen() {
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
  function showInputRow() {
    inputRowText.textContent = ">>" + inputRow;
    if (keysField.value !== inputRow) keysField.value = inputRow;
    fieldText = inputRow;
  }

  // The tests' waits for the prompt end when the program waits with
  // nothing left to do.
  function tellIdle() {
    if (idleWaiters.length === 0 || !page.idle()) return;
    const waiters = idleWaiters;
    idleWaiters = [];
    waiters.forEach((resolve) => resolve());
  }

  // -- buttons

  function openScript(file) {
    if (!file) return;
    file.arrayBuffer().then((buffer) => {
      const name = scriptName(file.name);
      const text = bytesToString(new Uint8Array(buffer));
      try {
        writeScript(name, text);
      } catch (error) {
        notice("Cannot open " + file.name + ": " + error);
        return;
      }
      ownScripts.set(name, text);
      keptScripts.add(name);
      if (!viewOnly) keepScripts();
      if (state.overlay) show("Press a key to close this screen; then " + name + " runs.");
      else show("");
      typeLine("load " + name);
    }, (error) => notice("Cannot read " + file.name + ": " + error));
  }

  // The drawing speed: the slider, kept across visits.
  const speedSlider = document.getElementById("speed");
  const speedValue = document.getElementById("speed-value");
  function storedSpeed() {
    try {
      const speed = parseInt(localStorage.getItem(kSpeedKey), 10);
      return speed >= 0 && speed <= 10 ? speed : 0;
    } catch (error) {
      return 0;
    }
  }
  function showSpeed(speed) {
    speedSlider.value = String(speed);
    speedValue.textContent = String(speed);
    speedSlider.setAttribute("aria-valuetext", speed === 0 ? "0, at once" : String(speed));
    try { localStorage.setItem(kSpeedKey, String(speed)); } catch (error) { /* private browsing */ }
  }
  showSpeed(storedSpeed());
  speedSlider.addEventListener("input", () => {
    showSpeed(parseInt(speedSlider.value, 10));
    push({ kind: kEvent.speed, text: speedSlider.value });
  });
  speedSlider.addEventListener("change", () => canvas.focus());
  for (const [id, kind] of [["pause", kEvent.pause], ["step", kEvent.step]]) {
    document.getElementById(id).addEventListener("click", () => {
      push({ kind });
      canvas.focus();
    });
  }

  // Save animation: the program runs the session again and hands the
  // browser its turn with the share done; meanwhile the button cancels it.
  const animationButton = $("animation");
  let animationCancelled = false;
  animationButton.addEventListener("click", () => {
    if (state.animating) animationCancelled = true;
    else {
      state.animating = true;
      animationCancelled = false;
      animationButton.textContent = "Cancel animation";
      show("Making the animation…");
      push({ kind: kEvent.animation });
    }
    canvas.focus();
  });
  function animationDone(text) {
    state.animating = false;
    animationButton.textContent = "Save animation";
    page.message(text);
  }

  function download(bytes, name, type) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  function savePicture() {
    canvas.toBlob((blob) => {
      if (!blob) return;
      const anchor = document.createElement("a");
      anchor.href = URL.createObjectURL(blob);
      anchor.download = "turtle.png";
      document.body.appendChild(anchor);
      anchor.click();
      anchor.remove();
      setTimeout(() => URL.revokeObjectURL(anchor.href), 10000);
    }, "image/png");
  }

  // The lines on the screen as the program keeps them (those clear wiped
  // are gone), black on white, for printers, plotters and cutters.
  function saveSvg() {
    if (typeof Module._turtle_svg !== "function" || !state.started) return;
    const text = Module.UTF8ToString(Module._turtle_svg());
    if (text === "") page.message("The drawing has too many different lines for an SVG picture.");
    else page.download(text, "turtle.svg", "image/svg+xml");
  }

  let forgetArmed = null;
  function forgetWork() {
    const button = $("forget");
    if (forgetArmed === null) {
      button.textContent = "Really forget?";
      forgetArmed = setTimeout(() => {
        forgetArmed = null;
        button.textContent = "Forget my work";
      }, 5000);
      return;
    }
    storage.forget();
    location.replace(location.pathname + location.search);
  }

  // Buttons act on a click and never keep the focus: keys stay the program's.
  function button(id, action) {
    const element = $(id);
    element.addEventListener("mousedown", (event) => event.preventDefault());
    element.addEventListener("click", () => {
      action();
      if (document.activeElement === element || document.activeElement === document.body) canvas.focus();
    });
  }

  // -- fitting the screen

  // The largest whole factor in device pixels makes every screen pixel the
  // same square of the display's pixels. When that leaves more than a third
  // of the room unused (a display scale of 150 %, a window a little too
  // small for the next factor), or the room is narrower than the screen (a
  // phone), the screen fills the room instead, its pixels still hard-edged.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const full = document.fullscreenElement === stage || viewOnly;
    const width = full ? window.innerWidth : document.documentElement.clientWidth;
    let height = window.innerHeight;
    // The rows above the screen and the buttons below it stay in view; the
    // note and the share box below them may need a scroll.
    if (!full) {
      for (const element of document.querySelectorAll(kRowsInView)) height -= element.offsetHeight;
      height -= 8;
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
    page.fitted = window.innerWidth + "x" + window.innerHeight;
  }

  // -- wiring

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
  button("open", () => fileInput.click());
  fileInput.addEventListener("change", () => {
    openScript(fileInput.files[0]);
    fileInput.value = "";
    canvas.focus();
  });
  button("save", savePicture);
  button("svg", saveSvg);
  button("stop", () => push({ kind: kEvent.stop }));
  button("share", share);
  button("forget", forgetWork);
  button("up", () => pushKey("ArrowUp"));
  button("down", () => pushKey("ArrowDown"));
  button("save-touch", savePicture);
  button("stop-touch", () => push({ kind: kEvent.stop }));
  examples.addEventListener("change", () => {
    const name = examples.value;
    examples.selectedIndex = 0;
    if (name) typeLine("load " + name);
    canvas.focus();
  });
  for (const id of ["share-link", "embed-code"]) $(id).addEventListener("focus", (event) => event.target.select());
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    openScript(event.dataTransfer.files[0]);
  });
  window.addEventListener("resize", fit);
  document.addEventListener("fullscreenchange", () => {
    fit();
    canvas.focus();
  });
  if ("serviceWorker" in navigator && window.isSecureContext)
    window.addEventListener("load", () => navigator.serviceWorker.register("sw.js").catch(() => {}));

  const page = {
    state,
    canvas,
    fitted: "",
    prepareFiles,
    programToShare,
    shareLink,

    // Called by the back end.
    open() {
      state.ended = false;
      visitLines = [];
      return context !== null;
    },
    // The pixels are read where the program keeps them; the view is made
    // anew when its memory has grown (and so moved).
    present(memory, address, left, top, width, height) {
      ++state.presents;
      if (width === 0 || height === 0) return;
      if (image === null || image.data.buffer !== memory || image.address !== address) {
        image = new ImageData(new Uint8ClampedArray(memory, address, kWidth * kHeight * 4), kWidth, kHeight);
        image.address = address;
      }
      context.putImageData(image, 0, 0, left, top, width, height);
    },
    nextEvent() { return events.shift(); },
    waitEvent() {
      ++state.waits;
      state.lastWaitMs = performance.now();
      if (state.firstPromptMs === null) {
        state.firstPromptMs = performance.now();
        requestAnimationFrame(() => { state.firstPaintMs = performance.now(); });
      }
      if (!state.overlay && heldLines.length > 0 && events.length === 0) releaseHeldLines();
      if (events.length > 0) return Promise.resolve();
      state.waiting = true;
      showInputRow();
      tellIdle();
      return new Promise((resolve) => { wake = resolve; }).then(() => { state.waiting = false; });
    },
    yieldToBrowser() {
      return new Promise((resolve) => {
        yieldDone = resolve;
        channel.port2.postMessage(0);
      });
    },
    setRunning(running) {
      state.running = running;
      stopButton.disabled = !running;
      $("stop-touch").disabled = !running;
    },
    stopped(commandsRun) { state.stoppedAfter = commandsRun; },
    showSpeed(speed) { showSpeed(speed); },
    chosenSpeed() { return storedSpeed(); },
    sleep(milliseconds) { return new Promise((resolve) => setTimeout(resolve, milliseconds)); },
    download(bytes, name, type) {
      state.lastDownload = { name, size: bytes.length };
      page.lastDownloadBytes = bytes;
      download(bytes, name, type);
    },
    // Save animation: the frames the program made, written as a GIF by
    // omggif as they come (the 16 colours, each frame the rectangle that
    // changed, kept under the next one, played in a loop), into a buffer
    // that grows as the GIF does.
    animationProgress(done) {
      state.animationProgress = done;
      if (!animationCancelled) show("Making the animation… " + Math.floor(done * 100) + " %");
      return new Promise((resolve) => setTimeout(() => resolve(animationCancelled), 0));
    },
    gifStart(rgb, frames, pixels) {
      const palette = [];
      for (let i = 0; i < rgb.length; i += 3) palette.push(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
      const size = Math.min(1024 + frames * 64 + Math.ceil(pixels * 1.6), 1 << 24);
      gif = new GifWriter(new Uint8Array(size), 640, 480, { palette, loop: 0 });
    },
    gifFrame(left, top, width, height, pixels, delayCs) {
      // At most 12 bits a pixel, with room for the frame's headers and its
      // blocks' lengths.
      const needed = gif.getOutputBufferPosition() + 1024 + Math.ceil(pixels.length * 1.6);
      const buffer = gif.getOutputBuffer();
      if (needed > buffer.length) {
        const larger = new Uint8Array(Math.max(needed, buffer.length * 2));
        larger.set(buffer.subarray(0, gif.getOutputBufferPosition()));
        gif.setOutputBuffer(larger);
      }
      gif.addFrame(left, top, width, height, pixels, { delay: delayCs, disposal: 1 });
    },
    gifEnd(cancelled) {
      const writer = gif;
      gif = null;
      if (cancelled) {
        animationDone("The animation was cancelled.");
        return;
      }
      const bytes = writer.getOutputBuffer().slice(0, writer.end());
      animationDone("");
      TurtlePage.download(bytes, "turtle.gif", "image/gif");
    },
    // A short message beside the screen, where the window puts it in its title.
    message(text) {
      show(text);
      say(text);
      const shown = text;
      setTimeout(() => { if (message.textContent === shown) show(""); }, 4000);
    },
    ended(code) {
      state.ended = true;
      const text = code === 0 ? "The program has ended; press a key to start it again."
                              : "The program could not start: this browser gives the page no canvas to draw on.";
      show(text);
      say(text);
    },

    // Called by the program's observers (src/web/page_mirror.cpp).
    reported(bytes) {
      say(pcText(bytes));
    },
    overlay(shown, bytes) {
      state.overlay = shown;
      if (shown) {
        freshSpeech = true;
        say(pcText(bytes));
      }
    },
    inputRow(bytes) { inputRow = pcText(bytes); },
    // stoppedAfter: the commands a line stopped by the break key had run, or 0.
    lineDone(bytes, x, y, heading, overlayShown, stoppedAfter) {
      ++state.linesRun;
      const line = pcText(bytes);
      // A line that only showed help or the list leaves nothing to replay
      // but its place in the count of lines, which error reports give.
      if (overlayShown) visitLines.push(["", 0]);
      else if (!/^(exit|EXIT)$/.test(line)) visitLines.push([line, stoppedAfter]);
      keepHistory();
      const status = "X " + roundForSpeech(x) + ", Y " + roundForSpeech(y) + ", heading " + heading;
      statusText.textContent = status;
      say(status);
      freshSpeech = true;
    },

    // For the page's tests: true when the program waits for a key with
    // every event taken and a link's lines handed over.
    idle() { return state.waiting && events.length === 0 && state.replayed && heldLines.length === 0; },
    whenIdle() {
      return page.idle() ? Promise.resolve() : new Promise((resolve) => idleWaiters.push(resolve));
    },
  };
  fit();
  if (!viewOnly) canvas.focus();
  return page;
})();

var Module = {
  // The page has no standard input: "load" with no name reads nothing
  // rather than asking in a dialog.
  stdin: () => null,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onRuntimeInitialized: () => TurtlePage.prepareFiles(),
  onAbort: (what) => {
    document.getElementById("message").textContent = "The program stopped: " + what;
  },
};
