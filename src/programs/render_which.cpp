/*
 * Answers which command last drew a pixel, from the owners and the screen that a run leaves in the
 * global state. ReadWhichPoint checks the point while arguments are read, and WhichAnswer must
 * come after the run and before another changes that state.
 */
#include "programs/render_which.h"

#include <charconv>
#include <optional>

#include "state/globals.h"
#include "state/layout.h"
#include "state/pixel_owner.h"

namespace {

bool ReadWhole(std::string_view text, int low, int high, int& value) {
    // Four digits at most always fit an int, so from_chars cannot overflow; "0639" still reads as
    // 639.
    if (text.empty() || text.size() > 4) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value >= low && value <= high;
}

// The frame is drawn twice, a pixel apart, around the drawing area.
bool OnFrame(int x, int y) {
    return x <= layout::kAreaLeft + 1 || x >= layout::kAreaRight - 1 || y <= layout::kAreaTop + 1 ||
           y >= layout::kAreaBottom - 1;
}

std::string NothingDrew(const std::string& script, const WhichPoint& point) {
    std::string answer = script + ": no command drew the pixel at " + std::to_string(point.x) + "," +
                         std::to_string(point.y);
    const Framebuffer& screen = G().screen;
    // Pixels are stored row by row, so the point 5,2 is at 2 * kScreenWidth + 5. A black pixel
    // needs no explanation, but a lit one without an owner does.
    if (screen.pixels[static_cast<size_t>(point.y * kScreenWidth + point.x)] == kBlack) return answer;
    return answer + (OnFrame(point.x, point.y) ? " (it is the frame)" : " (the turtle's marker covers it)");
}

}  // namespace

bool ReadWhichPoint(std::string_view text, WhichPoint& point) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    // asked becomes the verdict itself, so a bad point also clears an earlier good one.
    point.asked = ReadWhole(text.substr(0, comma), 0, layout::kAreaRight, point.x) &&
                  ReadWhole(text.substr(comma + 1), 0, layout::kAreaBottom, point.y);
    return point.asked;
}

std::string WhichAnswer(const std::string& script, const WhichPoint& point, int lineOfFirst) {
    const std::optional<CommandPlace> place = PixelOwner(G().owners, point.x, point.y);
    if (!place) return NothingDrew(script, point);
    const auto lineOf = [&](int32_t commandNumber) {
        return script + ":" + std::to_string(static_cast<int64_t>(commandNumber) - lineOfFirst + 1);
    };
    const std::string column = place->column != 0 ? ":" + std::to_string(place->column) : "";
    if (place->macro.empty()) return lineOf(place->commandNumber) + column + ": " + place->text;
    // A definedAt of 0 gives no line, so the script's name stands alone.
    const std::string written = place->definedAt != 0 ? lineOf(place->definedAt) + column : script;
    return written + ": " + place->text + " (in macro " + place->macro + ", called from " +
           lineOf(place->commandNumber) + ")";
}
