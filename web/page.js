// The page around the program: the canvas it draws on, the queue of key
// events it reads, the buttons, and the scaling of the screen. The program
// (turtle.js and turtle.wasm) calls the functions of TurtlePage from its
// back end (src/web/web_backend.cpp); nothing here calls into it, so the
// program is never entered while it is paused.
"use strict";

const TurtlePage = (() => {
  const kWidth = 640, kHeight = 480;
  const kEvent = { key: 1, stop: 2, line: 3, speed: 4, pause: 5, step: 6, animation: 7 };
  const kSpeedKey = "turtle.speed";
  const kScriptFolder = "/turtle/";

  const canvas = document.getElementById("screen");
  const stage = document.getElementById("stage");
  const bar = document.getElementById("bar");
  const stopButton = document.getElementById("stop");
  const message = document.getElementById("message");
  const fileInput = document.getElementById("file");
  const context = canvas.getContext("2d", { alpha: false });
  let image = null;  // the program's RGBA copy of the screen, in its own memory

  const events = [];
  let wake = null;            // resumes the program paused for an event
  let idleWaiters = [];       // the tests' promises for the next idle moment
  let yieldDone = null;       // resumes the program paused for a moment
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
    stoppedAfter: null,    // commands the last stopped run had run
    firstPromptMs: null,   // since the page began to load
    firstPaintMs: null,    // the first frame after that
    lastWaitMs: null,      // when the program last began to wait for a key
    lastInputMs: null,     // when a key or a button last gave it an event
    lastDownload: null,    // the name and size of the last file the program gave to download
  };

  function show(text) { message.textContent = text; }

  function push(event) {
    state.lastInputMs = performance.now();
    events.push(event);
    if (wake) {
      const resume = wake;
      wake = null;
      resume();
    }
  }

  // The largest whole factor that fits, in device pixels, so every screen
  // pixel becomes the same square of the display's pixels.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const fullscreen = document.fullscreenElement === stage;
    const width = fullscreen ? window.innerWidth : window.innerWidth - 16;
    const height = fullscreen ? window.innerHeight : window.innerHeight - bar.offsetHeight - 16;
    const factor = Math.max(1, Math.floor(Math.min(width * ratio / kWidth, height * ratio / kHeight)));
    canvas.style.width = (kWidth * factor / ratio) + "px";
    canvas.style.height = (kHeight * factor / ratio) + "px";
    page.fitted = window.innerWidth + "x" + window.innerHeight;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  function onKeyDown(event) {
    if (event.key === "F11" || event.key === "F12" || event.metaKey || event.isComposing) return;
    event.preventDefault();
    if (event.altKey && event.key === "Enter") {
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (state.ended) show("");
    push({ kind: kEvent.key, text: event.key, ctrl: event.ctrlKey, alt: event.altKey });
  }

  // A script's name must be typeable at the prompt: plain letters, digits
  // and a few marks, and not too long.
  function scriptName(fileName) {
    let name = fileName.replace(/[^A-Za-z0-9._-]/g, "_").replace(/^[._-]+/, "");
    if (name.length > 60) name = name.slice(name.length - 60);
    return name || "script.trt";
  }

  function openScript(file) {
    if (!file) return;
    file.arrayBuffer().then((bytes) => {
      const name = scriptName(file.name);
      try {
        Module.FS.writeFile(kScriptFolder + name, new Uint8Array(bytes));
      } catch (error) {
        show("Cannot open " + file.name + ": " + error);
        return;
      }
      show("");
      if (state.running) push({ kind: kEvent.stop });
      push({ kind: kEvent.line, text: "load " + name });
      canvas.focus();
    }, (error) => show("Cannot read " + file.name + ": " + error));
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
  for (const [id, kind] of [["pause", kEvent.pause], ["step", kEvent.step], ["animation", kEvent.animation]]) {
    document.getElementById(id).addEventListener("click", () => {
      push({ kind });
      canvas.focus();
    });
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
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = "turtle.png";
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, "image/png");
    canvas.focus();
  }

  canvas.addEventListener("keydown", onKeyDown);
  canvas.addEventListener("mousedown", () => canvas.focus());
  document.getElementById("open").addEventListener("click", () => fileInput.click());
  fileInput.addEventListener("change", () => {
    openScript(fileInput.files[0]);
    fileInput.value = "";
  });
  document.getElementById("save").addEventListener("click", savePicture);
  stopButton.addEventListener("click", () => {
    push({ kind: kEvent.stop });
    canvas.focus();
  });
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
  const page = {
    state,
    canvas,
    fitted: "",

    // Called by the back end.
    open() {
      state.ended = false;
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
      state.waiting = true;
      if (events.length === 0 && idleWaiters.length > 0) {
        const waiters = idleWaiters;
        idleWaiters = [];
        waiters.forEach((resolve) => resolve());
      }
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
    // A short message beside the screen, where the window puts it in its title.
    message(text) {
      show(text);
      const shown = text;
      setTimeout(() => { if (message.textContent === shown) show(""); }, 4000);
    },
    ended(code) {
      state.ended = true;
      show(code === 0 ? "The program has ended; press a key to start it again."
                      : "The program could not start: this browser gives the page no canvas to draw on.");
    },

    // For the page's tests: true when the program waits for a key with
    // every event taken.
    idle() { return state.waiting && events.length === 0; },
    whenIdle() {
      return page.idle() ? Promise.resolve() : new Promise((resolve) => idleWaiters.push(resolve));
    },
  };
  fit();
  canvas.focus();
  return page;
})();

var Module = {
  // The page has no standard input: "load" with no name reads nothing
  // rather than asking in a dialog.
  stdin: () => null,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onAbort: (what) => {
    document.getElementById("message").textContent = "The program stopped: " + what;
  },
};
