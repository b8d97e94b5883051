// The drawing saved as files: the screen as a PNG, the lines as an SVG
// (written by the core), and the animation's frames (made by the core) as
// a GIF written by omggif.
import { flash } from "./speech.js";
import { state } from "./program.js";

export function download(bytes, name, type) {
  const anchor = document.createElement("a");
  anchor.href = URL.createObjectURL(new Blob([bytes], { type }));
  anchor.download = name;
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
  setTimeout(() => URL.revokeObjectURL(anchor.href), 10000);
}

export function savePicture() {
  document.getElementById("canvas").toBlob((blob) => {
    if (blob) download(blob, "turtle.png", "image/png");
  }, "image/png");
}

// The lines on the screen as the program keeps them (those clear wiped
// are gone), black on white, for printers, plotters and cutters. The
// download goes through the page's interface, as the program's own do.
export function saveSvg(page) {
  if (typeof Module._turtle_svg !== "function" || !state.started) return;
  const text = Module.UTF8ToString(Module._turtle_svg());
  if (text === "") {
    flash("The drawing has too many different lines for an SVG picture.", false);
    return;
  }
  page.download(text, "turtle.svg", "image/svg+xml");
  if (!text.includes("<polyline")) flash("The drawing is empty: the SVG saved has no lines.", false);
}

// Save animation: the frames the program made, written as a GIF by
// omggif as they come (the 16 colours, each frame the rectangle that
// changed, kept under the next one, played in a loop), into a buffer that
// grows as the GIF does, so that no frame is kept once written.
let gif = null;

export function gifStart(rgb, frames, pixels) {
  const palette = [];
  for (let i = 0; i < rgb.length; i += 3) palette.push(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  const size = Math.min(1024 + frames * 64 + Math.ceil(pixels * 1.6), 1 << 24);
  gif = new GifWriter(new Uint8Array(size), 640, 480, { palette, loop: 0 });
}

export function gifFrame(left, top, width, height, pixels, delayCs) {
  // At most 12 bits a pixel, with room for the frame's headers and its
  // blocks' lengths.
  const at = gif.getOutputBufferPosition();
  const needed = at + 1024 + Math.ceil(pixels.length * 1.6);
  const buffer = gif.getOutputBuffer();
  if (needed > buffer.length) {
    const larger = new Uint8Array(Math.max(needed, buffer.length * 2));
    larger.set(buffer.subarray(0, at));
    gif.setOutputBuffer(larger);
  }
  gif.addFrame(left, top, width, height, pixels, { delay: delayCs, disposal: 1 });
}

// The GIF's bytes once the last frame has come; null when it was cancelled.
export function gifEnd(cancelled) {
  const writer = gif;
  gif = null;
  if (cancelled || writer === null) return null;
  return writer.getOutputBuffer().slice(0, writer.end());
}
