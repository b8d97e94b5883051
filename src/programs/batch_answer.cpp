/*
 * Packs a render outcome into one length-prefixed string and unpacks it from a buffer that may
 * hold part of an answer or several. TakeAnswer cuts out one whole answer, and Decode reads its
 * numbers, then its texts through TakeText. EncodeAnswer and Decode must keep the same order of
 * fields.
 */
#include "programs/batch_answer.h"

#include <cstdio>

namespace {

// With "2:ab0:" and at 0, returns "ab" and moves at to 4; on failure at stays put.
std::optional<std::string> TakeText(const std::string& data, size_t& at) {
    const size_t colon = data.find(':', at);
    if (colon == std::string::npos) return std::nullopt;
    size_t length = 0;
    if (std::sscanf(data.c_str() + at, "%zu", &length) != 1 || colon + 1 + length > data.size()) return std::nullopt;
    at = colon + 1 + length;
    return data.substr(colon + 1, length);
}

std::optional<ScriptRow> Decode(const std::string& data) {
    int result = 0, compared = 0, differing = 0;
    unsigned long long segments = 0;
    double seconds = 0;
    int used = 0;
    // The %n is not counted among the five conversions; it gives the offset where the texts begin.
    if (std::sscanf(data.c_str(), "%d %llu %d %d %lf\n%n", &result, &segments, &compared, &differing, &seconds,
                    &used) != 5 ||
        result < 0 || result > static_cast<int>(RenderResult::Unreadable))
        return std::nullopt;
    ScriptRow row{static_cast<RenderResult>(result), "", segments, seconds, compared != 0, differing};
    size_t at = static_cast<size_t>(used);
    // Report, difference and failure become one report, joined by "; " without the empty ones.
    for (int text = 0; text < 3; ++text) {
        const std::optional<std::string> line = TakeText(data, at);
        if (!line) return std::nullopt;
        if (line->empty()) continue;
        if (!row.report.empty()) row.report += "; ";
        row.report += *line;
    }
    return row;
}

}  // namespace

std::string EncodeAnswer(const RenderOutcome& outcome, double seconds) {
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%d %llu %d %d %.6f\n", static_cast<int>(outcome.result),
                  static_cast<unsigned long long>(outcome.segments), outcome.compared ? 1 : 0, outcome.pixels.pixels,
                  seconds);
    std::string data = numbers;
    for (const std::string* text : {&outcome.report, &outcome.difference, &outcome.failure})
        data += std::to_string(text->size()) + ":" + *text;
    // The length leaves out its own line: 17 bytes of numbers and "2:ab0:0:" give 25.
    return std::to_string(data.size()) + "\n" + data;
}

bool TakeAnswer(std::string& data, std::optional<ScriptRow>& row) {
    const size_t newline = data.find('\n');
    if (newline == std::string::npos) return false;
    size_t length = 0;
    std::sscanf(data.c_str(), "%zu", &length);
    if (data.size() < newline + 1 + length) return false;
    row = Decode(data.substr(newline + 1, length));
    // Bytes of a following answer stay for the next call.
    data.erase(0, newline + 1 + length);
    return true;
}
