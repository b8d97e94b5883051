// The turtle's language as the editor colours it: the seven words, numbers,
// macro names (where a macro is made and where it is called) and the line
// commands. Colouring only: the program itself reads and runs the text.
import { HighlightStyle, StreamLanguage, syntaxHighlighting } from "@codemirror/language";
import { tags } from "@lezer/highlight";

const kWords = new Set(["forward", "left", "right", "up", "down", "repeat", "macro"]);
// Lines the prompt takes as a whole: "load" takes a name after it.
const kLineCommands = /^(help|list|nomacro|clear|exit|load.*)\s*$/;

// The state carried from line to line: the macro names made so far, so
// that a call of one is coloured as a macro too.
function startState() { return { macros: new Set(), afterMacro: false }; }
function copyState(state) { return { macros: new Set(state.macros), afterMacro: state.afterMacro }; }

function token(stream, state) {
  if (stream.sol() && kLineCommands.test(stream.string)) {
    stream.skipToEnd();
    return "lineCommand";
  }
  if (stream.eatSpace()) return null;
  if (stream.match(/^\d+/)) return "number";
  if (stream.eat("=")) return "operator";
  const word = stream.match(/^[^\s=\d]+/);
  if (!word) {
    stream.next();
    return null;
  }
  const text = word[0];
  if (state.afterMacro) {
    state.afterMacro = false;
    state.macros.add(text);
    return "macroName";
  }
  if (kWords.has(text)) {
    state.afterMacro = text === "macro";
    return "keyword";
  }
  if (state.macros.has(text)) return "macroCall";
  return null;
}

export const turtleLanguage = StreamLanguage.define({
  name: "turtle",
  startState,
  copyState,
  token,
  blankLine(state) { state.afterMacro = false; },
  tokenTable: {
    lineCommand: tags.processingInstruction,
    macroName: tags.definition(tags.function(tags.variableName)),
    macroCall: tags.function(tags.variableName),
  },
});

// Colours that read on the page's black, in the program's own palette.
const kStyle = HighlightStyle.define([
  { tag: tags.keyword, color: "#55ffff", fontWeight: "bold" },
  { tag: tags.number, color: "#ffff55" },
  { tag: tags.operator, color: "#aaaaaa" },
  { tag: tags.definition(tags.function(tags.variableName)), color: "#55ff55", fontWeight: "bold" },
  { tag: tags.function(tags.variableName), color: "#55ff55" },
  { tag: tags.processingInstruction, color: "#ff55ff" },
]);

export const turtleHighlighting = syntaxHighlighting(kStyle);
