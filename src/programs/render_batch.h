// A whole class in one command: many scripts rendered into one folder by a
// few worker processes, each rendering script after script, with one CSV
// row per script. Scripts from several folders (a folder per pupil) are
// rendered into the same folders under the output folder.
#pragma once

#include <string>
#include <vector>

#include "programs/render_job.h"

struct BatchRequest {
    std::vector<std::string> scripts;
    std::string outDir;
    std::string expectDir;  // references REFS/FOLDER/NAME.png; empty for none
    std::string expect;     // one reference for every script; empty for none
    bool png = true;
    bool svg = false;
    RenderRequest settings;  // scale, command limit, area, SVG look
    int jobs = 1;
    int timeoutSeconds = 60;
    std::string reportFile;  // empty: the CSV goes to standard output
};

// What each script of a batch reads and writes, decided before anything
// runs: where its pictures go (DIR/FOLDER/NAME.png, FOLDER being the
// script's folder below the scripts' common folder), its reference, and why
// it is not rendered (a picture of it would replace the script, a
// reference, or another picture of the run).
struct BatchPlan {
    std::vector<RenderRequest> jobs;
    std::vector<std::string> refused;  // per script; empty: rendered
};

// Plans the batch; returns what makes the whole request impossible (a
// summary that would replace a file of the run), or empty.
std::string PlanBatch(const BatchRequest& request, BatchPlan& plan);

// Renders every script and returns the exit status of the worst result.
int RunBatch(const BatchRequest& request, const BatchPlan& plan);
