// What turtle-render is asked on its command line: the option table, the
// usage that --help prints, and the checks of options that go only with
// others or with one mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "programs/command_line.h"
#include "programs/render_animation.h"
#include "programs/render_job.h"
#include "programs/render_which.h"

extern const char kRenderUsage[];

inline constexpr uint64_t kDefaultCommandLimit = 100000000;

struct RenderOptions {
    std::vector<std::string> scripts;
    std::string output;
    std::string format;
    bool svgScreen = false;
    uint64_t scale = 1;
    uint64_t commandLimit = kDefaultCommandLimit;
    std::string expect;
    std::string diff;
    std::string area;
    std::string outDir;
    std::string expectDir;
    int jobs = 0;
    int timeout = 60;
    std::string report;
    bool help = false;
    AnimationOptions animation;
    WhichPoint which;
    // Options that mean something only with another: given, they are checked.
    bool speedGiven = false, maxFramesGiven = false, timeoutGiven = false;
};

// Returns 0 when the arguments are good, else the exit code after the
// message has been printed.
int ParseRenderArguments(const CommandLine& commandLine, int argc, char** argv, RenderOptions& options);

// Which kinds of picture --format asks for; false for anything but png,
// svg or (with --out-dir) both.
bool ReadFormats(const std::string& format, bool batch, bool& png, bool& svg);

// What every render of the run shares: the scale, the command limit, the
// SVG's look and the area.
RenderRequest RenderSettings(const RenderOptions& options);
