// The watch controls: the drawing speed (a slider kept across visits),
// Pause, Step and Save animation, and the Stop buttons while a line runs.
import { kEvent, push } from "./program.js";
import { flash, show } from "./speech.js";
import * as storage from "./storage.js";

const canvas = document.getElementById("screen");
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
  try { localStorage.setItem(storage.kSpeedKey, String(speed)); } catch (error) { /* private browsing */ }
}

export function showRunning(running) {
  document.getElementById("stop").disabled = !running;
  document.getElementById("stop-touch").disabled = !running;
}

export function startWatch() {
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
  animationButton.addEventListener("click", () => {
    if (animating) cancelled = true;
    else startAnimation();
    canvas.focus();
  });
}

// Save animation: the program runs the session again and hands the
// browser its turn now and then with the share done; meanwhile the button
// cancels it.
const animationButton = document.getElementById("animation");
let animating = false;
let cancelled = false;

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
