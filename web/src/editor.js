// The editor component: CodeMirror with line numbers, undo, search and the
// turtle's colours, one editor state per script (so each keeps its own
// undo), and the marks that show where a report or a pause stands.
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { highlightSelectionMatches, search, searchKeymap } from "@codemirror/search";
import { EditorState, StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView, drawSelection, highlightActiveLine, highlightActiveLineGutter, keymap,
         lineNumbers } from "@codemirror/view";
import { turtleHighlighting, turtleLanguage } from "./editor_language.js";

// A mark: kind "error", "step" (a pause, or a place gone back to) or
// "drew" (the command a click on the screen asked about), the line (from 1)
// and the columns of the command in it (from === to: the line alone).
const setMark = StateEffect.define();

const kLineClass = { error: "cm-turtle-error-line", step: "cm-turtle-step-line", drew: "cm-turtle-drew-line" };
const kCommandClass = { error: "cm-turtle-error-command", step: "cm-turtle-step-command",
                        drew: "cm-turtle-drew-command" };

function markDecorations(doc, mark) {
  if (!mark || mark.line < 1 || mark.line > doc.lines) return Decoration.none;
  const line = doc.line(mark.line);
  const ranges = [Decoration.line({ class: kLineClass[mark.kind] }).range(line.from)];
  const from = line.from + Math.min(mark.from, line.length);
  const to = line.from + Math.min(mark.to, line.length);
  if (to > from) ranges.push(Decoration.mark({ class: kCommandClass[mark.kind] }).range(from, to));
  return Decoration.set(ranges);
}

const marks = StateField.define({
  create() { return { mark: null, decorations: Decoration.none }; },
  update(value, transaction) {
    for (const effect of transaction.effects) {
      if (effect.is(setMark)) return { mark: effect.value, decorations: markDecorations(transaction.state.doc, effect.value) };
    }
    // An edit takes a mark away: it told of the text as it was run.
    if (transaction.docChanged && value.mark) return { mark: null, decorations: Decoration.none };
    return value;
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.decorations),
});

const theme = EditorView.theme({
  "&": { color: "#ddd", backgroundColor: "#111", fontSize: "16px", height: "100%" },
  ".cm-content": { fontFamily: "ui-monospace, 'DejaVu Sans Mono', monospace", caretColor: "#fff" },
  ".cm-scroller": { overflow: "auto", lineHeight: "1.45" },
  "&.cm-focused .cm-cursor": { borderLeftColor: "#fff" },
  // The page's focus ring, on the text that has the keys.
  "&.cm-focused": { outline: "none" },
  "&.cm-focused .cm-content": { outline: "3px solid #ffff55", outlineOffset: "-3px" },
  ".cm-gutters": { backgroundColor: "#111", color: "#777", borderRight: "1px solid #333" },
  ".cm-activeLine": { backgroundColor: "#1c1c1c" },
  ".cm-activeLineGutter": { backgroundColor: "#222" },
  "&.cm-focused .cm-selectionBackground, .cm-selectionBackground, ::selection": { backgroundColor: "#0000aa" },
  ".cm-turtle-error-line": { backgroundColor: "#3a0000" },
  ".cm-turtle-error-command": { backgroundColor: "#aa0000", color: "#fff", textDecoration: "underline wavy #ff5555" },
  ".cm-turtle-step-line": { backgroundColor: "#00003a" },
  ".cm-turtle-step-command": { backgroundColor: "#0000aa", color: "#fff", outline: "1px solid #5555ff" },
  ".cm-turtle-drew-line": { backgroundColor: "#003a00" },
  ".cm-turtle-drew-command": { backgroundColor: "#00aa00", color: "#fff", outline: "1px solid #55ff55" },
  ".cm-panels": { backgroundColor: "#222", color: "#ddd" },
  ".cm-panels input, .cm-panels button": { fontSize: "16px" },
}, { dark: true });

// The columns of the command that begins at column in the text: its word,
// and the number a turtle word or repeat takes.
export function commandAt(text, column) {
  let at = Math.max(0, Math.min(column, text.length));
  while (at < text.length && /[\s:;,]/.test(text[at])) ++at;
  let end = at;
  while (end < text.length && !/\s/.test(text[end])) ++end;
  if (/^(forward|left|right|repeat)$/.test(text.slice(at, end))) {
    const number = /^\s*\d+/.exec(text.slice(end));
    if (number) end += number[0].length;
  }
  return { from: at, to: end };
}

// The editor in parent. onChange(text) after each change of the text;
// extraKeys: the page's own keys (Run) before the editor's.
export function createEditor(parent, { label, onChange, extraKeys }) {
  const extensions = [
    lineNumbers(),
    highlightActiveLineGutter(),
    history(),
    drawSelection(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    search({ top: true }),
    turtleLanguage,
    turtleHighlighting,
    marks,
    theme,
    EditorView.lineWrapping,
    // Tab is left to the browser, so it moves the focus on, as elsewhere on
    // the page (a script needs no indenting); Escape then Tab does too.
    keymap.of([...extraKeys, ...searchKeymap, ...historyKeymap, ...defaultKeymap]),
    EditorView.contentAttributes.of({ id: "editor-content", "aria-label": label, autocapitalize: "off", autocorrect: "off",
                                      spellcheck: "false" }),
    EditorView.updateListener.of((update) => { if (update.docChanged) onChange(update.state.doc.toString()); }),
  ];
  const view = new EditorView({ parent, state: EditorState.create({ doc: "", extensions }) });
  // Each script's own state, kept while another is shown.
  const states = new Map();
  let shownName = null;

  return {
    view,
    get name() { return shownName; },
    text() { return view.state.doc.toString(); },
    // Shows the script called name, with text unless its own state is kept
    // and still holds that text.
    show(name, text) {
      if (shownName !== null) states.set(shownName, view.state);
      const kept = states.get(name);
      if (kept && kept.doc.toString() === text) view.setState(kept);
      else view.setState(EditorState.create({ doc: text, extensions }));
      shownName = name;
    },
    // The text replaced (another tab's, a file's), undoable.
    replace(text) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
    },
    rename(from, to) {
      if (from === to) return;
      if (shownName === from) shownName = to;
      if (states.has(from)) {
        states.set(to, states.get(from));
        states.delete(from);
      }
    },
    forget(name) { states.delete(name); },
    // kind "error", "step" or "drew", on line (from 1), the command at column
    // (-1: the line alone); null takes the mark away.
    mark(kind, line, column) {
      if (kind === null) {
        view.dispatch({ effects: setMark.of(null) });
        return;
      }
      if (line < 1 || line > view.state.doc.lines) return;
      const lineText = view.state.doc.line(line).text;
      const command = column >= 0 ? commandAt(lineText, column) : { from: 0, to: 0 };
      const pos = view.state.doc.line(line).from + command.from;
      view.dispatch({
        effects: [setMark.of({ kind, line, ...command }), EditorView.scrollIntoView(pos, { y: "center" })],
      });
    },
    // The mark as it stands, to be put back as it was (null: none).
    currentMark() { return view.state.field(marks).mark; },
    putMark(mark) {
      if (mark && mark.line > view.state.doc.lines) mark = null;
      view.dispatch({ effects: setMark.of(mark) });
    },
    marked() {
      const { mark } = view.state.field(marks);
      return mark ? { kind: mark.kind, line: mark.line, text: view.state.doc.line(mark.line).text.slice(mark.from, mark.to) }
                  : null;
    },
    focus() { view.focus(); },
  };
}
