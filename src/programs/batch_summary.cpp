#include "programs/batch_summary.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/charset.h"
#include "platform/picture_file.h"

namespace {

// A field quoted when it must be; a control byte or a byte that is no
// UTF-8 (a report may quote a NUL or an escape from the script) is written
// as an escape such as \x1b, as on standard error, so that the summary stays
// one line a script, valid UTF-8 and safe to show.
std::string CsvField(const std::string& text) {
    const std::string shown = TerminalText(text);
    std::string field;
    bool quote = false;
    for (const char c : shown) {
        quote = quote || c == ',' || c == '"';
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quote ? "\"" + field + "\"" : field;
}

}  // namespace

BatchSummary::BatchSummary(const std::vector<std::string>& scripts, bool compared, std::string reportFile)
    : scripts_(scripts),
      compared_(compared),
      reportFile_(std::move(reportFile)),
      rows_(scripts.size()),
      progress_(isatty(STDERR_FILENO) != 0) {}

std::string BatchSummary::Header() const {
    return std::string("script,result,report,segments,cpu_seconds") + (compared_ ? ",differing_pixels" : "") + "\n";
}

std::string BatchSummary::CsvRow(size_t index, const ScriptRow& row) const {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", row.seconds);
    std::string line = CsvField(scripts_[index]) + "," + ResultName(row.result) + "," + CsvField(row.report) + "," +
                       std::to_string(row.segments) + "," + seconds;
    if (compared_) line += "," + (row.compared ? std::to_string(row.differing) : std::string());
    return line + "\n";
}

void BatchSummary::Start() {
    if (reportFile_.empty())
        std::fputs(Header().c_str(), stdout);
    else
        csv_ = Header();
}

void BatchSummary::Set(size_t index, ScriptRow row) {
    rows_[index] = std::move(row);
    ++finished_;
}

// On a terminal, the progress line is erased before rows are printed under it.
void BatchSummary::PrintReady() {
    std::string lines;
    for (; printed_ < rows_.size() && rows_[printed_]; ++printed_) lines += CsvRow(printed_, *rows_[printed_]);
    if (!reportFile_.empty()) {
        csv_ += lines;
    } else if (!lines.empty()) {
        if (progress_) std::fputs("\r\x1b[K", stderr);
        std::fputs(lines.c_str(), stdout);
        std::fflush(stdout);
    }
    if (progress_) std::fprintf(stderr, "\r%zu/%zu scripts", finished_, rows_.size());
}

bool BatchSummary::End() {
    if (progress_) std::fputc('\n', stderr);
    std::string error;
    if (reportFile_.empty() || SaveText(csv_, reportFile_, error)) return true;
    std::fprintf(stderr, "turtle-render: cannot write '%s': %s\n", TerminalText(reportFile_).c_str(), error.c_str());
    return false;
}

RenderResult BatchSummary::Worst() const {
    RenderResult worst = RenderResult::Ok;
    for (const std::optional<ScriptRow>& row : rows_) worst = std::max(worst, row->result);
    return worst;
}
