// The share link's format: the lines and the scripts as JSON, deflated, in
// base64url, in the fragment after "#program=", and "&view" for a page that
// shows the screen alone. Nothing here touches the page.
import { loadedName } from "./line_commands.js";
import { bytesToString, stringToBytes } from "./text.js";

// A link replays at most this much program text, however well it packs.
export const kMaxProgramBytes = 1 << 20;
const kMaxLineLength = 255;

export function readFragment(hash) {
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

// A script's name must be typeable at the prompt: plain letters, digits
// and a few marks, and not too long.
export function scriptName(fileName) {
  let name = fileName.replace(/[^A-Za-z0-9._-]/g, "_").replace(/^[._-]+/, "");
  if (name.length > 60) name = name.slice(name.length - 60);
  return name || "script.trt";
}
export const isScriptName = (name) => typeof name === "string" && name === scriptName(name);
export const isScriptText = (text) => typeof text === "string" && !/[^\x00-\xff]/.test(text);

const isTypeable = (line) => typeof line === "string" && line.length <= kMaxLineLength && !/[\x00-\x1f]/.test(line);

// A line of a link: its text, or [text, limit], or, for a line that loaded
// a script whose text changed since an earlier load, {line, limit, script}.
// A limit of N and a half stops the line after command N, between two
// lines of a script, where a break stopped it there.
function checkLine(entry) {
  const isObject = typeof entry === "object" && entry !== null && !Array.isArray(entry);
  const [text, limit = 0] = Array.isArray(entry) ? entry : isObject ? [entry.line, entry.limit] : [entry];
  const script = isObject ? entry.script : undefined;
  if (!isTypeable(text) || !Number.isSafeInteger(limit * 2) || limit < 0) throw new Error("bad line");
  const name = loadedName(text);
  if (name !== null && (name.includes("/") || name.includes("\\") || name === "." || name === ".."))
    throw new Error("loads from elsewhere");
  if (isObject && (name === null || !isScriptName(name) || !isScriptText(script))) throw new Error("bad script");
  return { text, limit, script };
}

// A program from a link, checked: every line typeable and loading only
// plain names, every script with a name that could be typed.
function checkProgram(program) {
  if (typeof program !== "object" || program === null || !Array.isArray(program.lines)) throw new Error("no lines");
  const lines = program.lines.map(checkLine);
  const scripts = program.scripts || {};
  if (typeof scripts !== "object" || Array.isArray(scripts)) throw new Error("bad scripts");
  for (const [name, text] of Object.entries(scripts)) {
    if (!isScriptName(name) || !isScriptText(text)) throw new Error("bad script");
  }
  return { lines, scripts };
}

// The program a link's code carries, checked; throws when it is broken.
export async function readLink(code) {
  if (code.length > 2 * kMaxProgramBytes) throw new Error("too long");
  const text = new TextDecoder("utf-8", { fatal: true }).decode(await inflate(fromBase64Url(code), kMaxProgramBytes));
  return checkProgram(JSON.parse(text));
}

// The link to a program at the page's own address.
export async function writeLink(program, base) {
  const bytes = new TextEncoder().encode(JSON.stringify(program));
  if (bytes.length > kMaxProgramBytes) throw new Error("The program is too long to share (over 1 MB).");
  return base + "#program=" + toBase64Url(await deflate(bytes));
}
