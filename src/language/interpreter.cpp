#include "language/interpreter.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "state/report.h"
#include "language/macros.h"
#include "state/short_text.h"
#include "state/globals.h"
#include "state/run_control.h"
#include "turtle/move_animation.h"
#include "turtle/marker.h"
#include "turtle/motion.h"

namespace {

struct DepthGuard {
    DepthGuard() { ++G().depth; }
    ~DepthGuard() { --G().depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the text begins with the keyword, its letters read as one number
// and compared at once: copies of a length known when compiling become
// plain loads in every build, where a comparison of bytes may call a C
// library whose memcmp goes a byte at a time (the page's does).
template <size_t Size>
bool StartsWith(std::string_view text, const char (&keyword)[Size]) {
    constexpr size_t length = Size - 1;
    static_assert(length <= sizeof(uint64_t), "a keyword fits in one number");
    if (text.size() < length) return false;
    uint64_t letters = 0, wanted = 0;
    std::memcpy(&letters, text.data(), length);
    std::memcpy(&wanted, keyword, length);
    return letters == wanted;
}

// ReadNumber, inline for the commands that read one.
inline int32_t ReadNumberAt(std::string_view& rest) {
    const char* at = rest.data();
    const char* const end = at + rest.size();
    while (at != end && !IsDigit(*at)) ++at;
    int64_t value = 0;
    bool tooLarge = false;
    for (; at != end && IsDigit(*at); ++at) {
        value = value * 10 + (*at - '0');
        if (value > INT32_MAX) {
            tooLarge = true;
            value = 0;
        }
    }
    rest.remove_prefix(static_cast<size_t>(at - rest.data()));
    return tooLarge ? 0 : static_cast<int32_t>(value);
}

void ExecuteRest(std::string_view rest) {
    StripSeparators(rest);
    if (!rest.empty()) ExecuteCommands(rest);
}

// How each turtle command is shown under way at a speed above 0. Named
// functions, not a comparison of function pointers, which some builds
// (the sanitizers') cannot decide while compiling.
void AnimateLeft(int32_t degrees) { AnimateTurn(-static_cast<int64_t>(degrees)); }

void AnimateRight(int32_t degrees) { AnimateTurn(degrees); }

// left, right and forward: the marker is erased before the turtle changes
// and drawn again after the turn or the move and its line; the drawing waits
// until someone looks, so a loop pays for no marker it never shows.
template <void (*Operation)(int32_t), void (*Animation)(int32_t)>
void RunTurtleCommand(std::string_view rest) {
    const int32_t number = ReadNumberAt(rest);
    if (G().turtle.DrawingEnabled) EraseMarker();
    // At a speed above 0 the move or the turn is first shown under way.
    if (G().pace.animated) [[unlikely]] {
        if (G().turtle.DrawingEnabled) Animation(number);
    }
    Operation(number);
    if (G().turtle.DrawingEnabled) DrawMarkerWhenSeen();
    ExecuteRest(rest);
}

// The passes from `first` on; a line kept for review notes the pass under
// way, so that a copy of the run taken inside it can carry on from there.
void RunPasses(std::string_view body, int32_t count, int64_t first) {
    for (int64_t pass = first; pass <= count && !Halted(); ++pass) ExecuteCommands(body);
}

void RunTrackedPasses(std::string_view body, int32_t count) {
    std::vector<PositionFrame>& frames = G().position.frames;
    const size_t mine = frames.size();
    frames.push_back({body, 0, count, G().depth, true});
    for (int64_t pass = 1; pass <= count && !Halted(); ++pass) {
        frames[mine].pass = pass;
        ExecuteCommands(body);
    }
    frames.resize(mine);
}

void RunRepeat(std::string_view rest) {
    const int32_t count = ReadNumberAt(rest);
    // A colon is not stripped after a repeat count, so a body that starts
    // with one fails on its first pass.
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '=')) rest.remove_prefix(1);
    if (G().position.tracking) [[unlikely]]
        return RunTrackedPasses(rest, count);
    RunPasses(rest, count, 1);
}

void RunPen(std::string_view rest, bool down) {
    G().turtle.PenDown = down;
    ExecuteRest(rest);
}

std::string_view LeadingWord(std::string_view rest) {
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    return rest.substr(0, end);
}

// Only the first entry with the word as its name is called.
bool CallMacro(std::string_view rest, std::string_view word) {
    const MacroTable& table = G().macros;
    for (int i = 0; i < table.MacroCount; ++i) {
        const MacroEntry& entry = table.Entries[static_cast<size_t>(i)];
        if (entry.Name != word) continue;
        rest.remove_prefix(word.size());
        StripSeparators(rest);
        if (G().position.tracking) [[unlikely]] {
            std::vector<PositionFrame>& frames = G().position.frames;
            const size_t mine = frames.size();
            frames.push_back({rest, 0, 0, G().depth, false});
            ExecuteCommands(entry.Body);
            frames.resize(mine);
        } else {
            ExecuteCommands(entry.Body);
        }
        if (!rest.empty()) ExecuteCommands(rest);
        return true;
    }
    return false;
}

}  // namespace

int32_t ReadNumber(std::string_view& rest) { return ReadNumberAt(rest); }

namespace {

// The text a copy of the run names, in this run's line and macros.
std::string_view TextAt(PlacedText placed, std::string_view line) {
    const std::string_view source =
        placed.macro < 0 ? line : std::string_view(G().macros.Entries[static_cast<size_t>(placed.macro)].Body);
    assert(placed.length <= source.size() && "a copy of the run names a tail of its text");
    return source.substr(source.size() - placed.length);
}

}  // namespace

void ResumeCommands(std::string_view line, const Checkpoint& at) {
    Globals& g = G();
    const int base = g.depth;
    g.depth = at.depth;
    ExecuteCommands(TextAt(at.next, line));
    // Then what each repeat and macro call under way had left, innermost first.
    for (auto frame = at.frames.rbegin(); frame != at.frames.rend(); ++frame) {
        const std::string_view text = TextAt(frame->text, line);
        g.depth = frame->depth;
        if (frame->repeat)
            RunPasses(text, frame->count, frame->pass + 1);
        else if (!text.empty())
            ExecuteCommands(text);
    }
    g.depth = base;
}

void ExecuteCommands(std::string_view text) {
    if (Halted()) return;
    G().errorContext.length = text.size();
    if (PollWhileRunning(text)) return;
    if (G().depth >= kMaxDepth) {
        ReportError(ErrorKind::TooDeep, "");
        return;
    }
    DepthGuard guard;
    // The keywords differ in their first letter but for repeat and right,
    // so one look at it leaves at most two comparisons.
    switch (text.empty() ? '\0' : text.front()) {
    case 'f':
        if (StartsWith(text, "forward")) {
            // The line it draws is told where the command is written.
            if (G().owners.recording) [[unlikely]]
                G().owners.command = text.data();
            return RunTurtleCommand<MoveForward, AnimateMove>(text.substr(7));
        }
        break;
    case 'r':
        if (StartsWith(text, "right")) return RunTurtleCommand<TurnRight, AnimateRight>(text.substr(5));
        if (StartsWith(text, "repeat")) return RunRepeat(text.substr(6));
        break;
    case 'l':
        if (StartsWith(text, "left")) return RunTurtleCommand<TurnLeft, AnimateLeft>(text.substr(4));
        break;
    case 'm':
        if (StartsWith(text, "macro")) return DefineMacro(text);
        break;
    case 'd':
        if (StartsWith(text, "down")) return RunPen(text.substr(4), true);
        break;
    case 'u':
        if (StartsWith(text, "up")) return RunPen(text.substr(2), false);
        break;
    default:
        break;
    }
    if (const std::string_view word = LeadingWord(text); !CallMacro(text, word))
        ReportError(ErrorKind::UnknownCommand, word);
}
