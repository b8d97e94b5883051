// A class batch decided before anything runs: what each script reads and
// writes. Scripts from several folders (a folder per pupil) get their
// pictures in the same folders under the output folder.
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

// Every folder the pictures go to is made, and every folder and the
// summary found writable, before the first script runs: a class's summary
// is not lost at the end. What a killed run left in them is cleared. False
// when one is not, which is said on standard error.
bool PrepareOutputs(const BatchRequest& request, const BatchPlan& plan);
