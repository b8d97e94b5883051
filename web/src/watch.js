// The watch controls: the drawing speed (a slider kept across visits),
// Pause, Step and Save animation, and the Stop buttons while a line runs.
import { kEvent, push } from "./program.js";
import { flash, show } from "./speech.js";
import * as storage from "./storage.js";
import { viewOnly } from "./visit.js";

const screen = document.getElementById("screen");
const speedSlider = document.getElementById("speed");
const speedValue = document.getElementById("speed-value");

export function storedSpeed() {
  try {
    const speed = parseInt(localStorage.getItem(storage.kSpeedKey), 10);
    return speed >= 0 && speed <= 10 ? speed : 0;
  } catch (error) {
    return 0;
  }
}

export function showSpeed(speed) {
  speedSlider.value = String(speed);
  speedValue.textContent = String(speed);
  speedSlider.setAttribute("aria-valuetext", speed === 0 ? "0, at once" : String(speed));
  // An embed's speed is its own: the learner's is left as they set it.
  if (viewOnly) return;
  try { localStorage.setItem(storage.kSpeedKey, String(speed)); } catch (error) { /* private browsing */ }
}

// An embed's Stop shows once a line has run a moment: a link's many short
// lines would otherwise lay the page out afresh at each.
const kViewStopDelayMs = 300;
let viewStopTimer = null;

export function showRunning(running) {
  document.getElementById("stop").disabled = !running;
  document.getElementById("stop-touch").disabled = !running;
  if (viewOnly) showViewStop(running);
}

function showViewStop(running) {
  const button = document.getElementById("view-stop");
  if (running && viewStopTimer === null && button.hidden) {
    viewStopTimer = setTimeout(() => {
      viewStopTimer = null;
      button.hidden = false;
    }, kViewStopDelayMs);
  } else if (!running) {
    clearTimeout(viewStopTimer);
    viewStopTimer = null;
    if (!button.hidden) button.hidden = true;
  }
}

// An embed's run stops when it cannot be seen (its tab hidden, or its frame
// scrolled out of view), and its viewer can stop it with its own button.
function startViewStop() {
  const stop = () => { if (document.getElementById("view-stop").hidden === false) push({ kind: kEvent.stop }); };
  document.getElementById("view-stop").addEventListener("click", stop);
  document.addEventListener("visibilitychange", () => { if (document.visibilityState === "hidden") stop(); });
  if ("IntersectionObserver" in window) {
    new IntersectionObserver((entries) => {
      if (entries.some((entry) => !entry.isIntersecting)) stop();
    }).observe(screen);
  }
}

export function startWatch() {
  if (viewOnly) startViewStop();
  showSpeed(storedSpeed());
  speedSlider.addEventListener("input", () => {
    showSpeed(parseInt(speedSlider.value, 10));
    push({ kind: kEvent.speed, text: speedSlider.value });
  });
  speedSlider.addEventListener("change", () => screen.focus());
  for (const [id, kind] of [["pause", kEvent.pause], ["step", kEvent.step]]) {
    document.getElementById(id).addEventListener("click", () => {
      push({ kind });
      screen.focus();
    });
  }
  animationButton.addEventListener("click", () => {
    if (animating) cancelled = true;
    else startAnimation();
    screen.focus();
  });
}

// Save animation: the program runs the session again and hands the
// browser its turn now and then with the share done; meanwhile the button
// cancels it.
const animationButton = document.getElementById("animation");
let animating = false;
let cancelled = false;
// While it is made, the program's state is set aside: nothing may ask it.
export function isAnimating() { return animating; }

function startAnimation() {
  animating = true;
  cancelled = false;
  animationButton.textContent = "Cancel animation";
  show("Making the animation…");
  push({ kind: kEvent.animation });
}

// The browser's turn while the animation is made; true once it is cancelled.
export function animationProgress(done) {
  if (!cancelled) show("Making the animation… " + Math.floor(done * 100) + " %");
  return new Promise((resolve) => setTimeout(() => resolve(cancelled), 0));
}

export function animationEnded(made) {
  animating = false;
  animationButton.textContent = "Save animation";
  if (made) show("");
  else flash("The animation was cancelled.");
}
