// How the program reads a typed line, asked of the program itself
// (src/web/page_line_commands.cpp), so that the page's share links never
// read a line otherwise. Only once the program's runtime is ready; each
// call only reads the line given, so it may come while the program waits
// for a key or in the middle of a line.
const encoder = new TextEncoder();

// The line goes as UTF-8 into the program's memory for the call. (Emscripten's
// ccall would hand back a promise while the program waits.)
function ask(name, line) {
  const module = window.Module;
  const bytes = encoder.encode(line);
  const at = module._malloc(bytes.length + 1);
  try {
    module.HEAPU8.set(bytes, at);  // read after the malloc, which may have grown the memory
    module.HEAPU8[at + bytes.length] = 0;
    return module["_" + name](at);
  } finally {
    module._free(at);
  }
}

// The name a line loads, or null when it does not start with load.
export function loadedName(line) {
  const at = ask("turtle_loaded_name_at", line);
  return at < 0 ? null : line.slice(at);
}

// Whether a line shows help or the list, as the program reads it.
export const opensOverlay = (line) => ask("turtle_line_opens_overlay", line) !== 0;

// Whether a line ends the program.
export const isExitLine = (line) => ask("turtle_is_exit_line", line) !== 0;
