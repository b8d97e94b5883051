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

// Save animation: the frames the program made, written as a GIF (the 16
// colours, each frame the rectangle that changed, kept under the next
// one, played in a loop).
let gif = null;

export function gifStart(rgb) {
  const palette = [];
  for (let i = 0; i < rgb.length; i += 3) palette.push(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  gif = { palette, frames: [], pixels: 0 };
}

export function gifFrame(left, top, width, height, pixels, delayCs) {
  gif.frames.push({ left, top, width, height, pixels, delayCs });
  gif.pixels += pixels.length;
}

// The GIF's bytes, once the last frame has come.
export function gifEnd() {
  // At most 12 bits a pixel, with room for each frame's headers and its
  // blocks' lengths.
  const buffer = new Uint8Array(1024 + gif.frames.length * 64 + Math.ceil(gif.pixels * 1.6));
  const writer = new GifWriter(buffer, 640, 480, { palette: gif.palette, loop: 0 });
  for (const f of gif.frames)
    writer.addFrame(f.left, f.top, f.width, f.height, f.pixels, { delay: f.delayCs, disposal: 1 });
  gif = null;
  return buffer.slice(0, writer.end());
}
