// A whole class in one command: many scripts rendered into one folder, each
// in a process of its own, several at once, with one CSV row per script.
#pragma once

#include <string>
#include <vector>

#include "programs/render_job.h"

struct BatchRequest {
    std::vector<std::string> scripts;
    std::string outDir;
    std::string expectDir;  // references REFS/NAME.png; empty for none
    bool png = true;
    bool svg = false;
    RenderRequest settings;  // scale, command limit, area, SVG look
    int jobs = 1;
    int timeoutSeconds = 60;
    std::string reportFile;  // empty: the CSV goes to standard output
};

// What makes the request impossible before anything runs (two scripts that
// would share a picture's name, a summary that would replace a script), or
// empty.
std::string BatchProblem(const BatchRequest& request);

// Renders every script and returns the exit status of the worst result.
int RunBatch(const BatchRequest& request);
