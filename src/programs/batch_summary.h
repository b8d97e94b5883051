// The class batch's summary: one CSV row per script, in the order the
// scripts were given whatever order they end in, so that any number of
// processes gives the same summary; on standard output as the rows are
// ready, or in the --report file at the end, with a progress line on a
// terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "programs/render_job.h"

// One script's row of the summary.
struct ScriptRow {
    RenderResult result = RenderResult::Ok;
    std::string report;
    uint64_t segments = 0;
    double seconds = 0;
    bool compared = false;
    int differing = 0;
};

class BatchSummary {
public:
    // compared: the scripts are compared with references, which adds a
    // column. An empty reportFile sends the summary to standard output.
    BatchSummary(const std::vector<std::string>& scripts, bool compared, std::string reportFile);

    // The header line.
    void Start();
    // The script's row, once its script has ended or been refused.
    void Set(size_t index, ScriptRow row);
    // How many scripts have their row.
    size_t Finished() const { return finished_; }
    // The rows that are ready, and the progress line after them.
    void PrintReady();
    // The progress line ended and the report written; false when it could
    // not be written, which is said on standard error.
    bool End();
    RenderResult Worst() const;

private:
    const std::vector<std::string>& scripts_;
    bool compared_;
    std::string reportFile_;
    std::vector<std::optional<ScriptRow>> rows_;
    size_t printed_ = 0;
    size_t finished_ = 0;
    std::string csv_;  // what goes to the report file
    bool progress_;
    std::string Header() const;
    std::string CsvRow(size_t index, const ScriptRow& row) const;
};
