// One script rendered by turtle-render: run as if "load SCRIPT" were typed,
// its pictures written, its screen compared with a reference. Used alone and
// by the batch's worker processes, which render job after job.
#pragma once

#include <cstdint>
#include <string>

#include "platform/picture_compare.h"
#include "platform/svg_image.h"
#include "programs/render_animation.h"

struct RenderRequest {
    std::string script;
    std::string png;        // where to write the picture; empty for none
    std::string svg;        // where to write the SVG; empty for none
    SvgLook svgLook = SvgLook::Paper;
    int scale = 1;
    uint64_t commandLimit = 0;
    bool drawingAreaOnly = false;  // pictures and comparison of rows 0 to 400 only
    std::string reference;  // the picture to compare with; empty for none
    std::string diff;       // where to write the difference picture; empty for none
    bool diffOnlyWhenDiffering = false;  // and its folder made when it is (the batch's)
    bool countSegments = false;
    AnimationOptions animation;  // --animate: the GIF, when its output is named
};

// From the best to the worst; a batch exits with its worst.
enum class RenderResult { Ok, Differs, Limit, Error, Unreadable };

struct RenderOutcome {
    RenderResult result = RenderResult::Ok;
    // What is printed on standard error, one line each: the script's report
    // as SCRIPT:LINE: MESSAGE, the difference, a file that could not be read
    // or written.
    std::string report;
    std::string difference;  // SCRIPT: N pixels differ, between (x0,y0) and (x1,y1)
    std::string failure;     // cannot open, read, write or compare
    // A picture to write is the very file the load opened (wherever it was
    // found): nothing is written, and failure names that picture.
    bool replacesScript = false;
    uint64_t segments = 0;
    bool compared = false;
    PictureDifference pixels;
};

RenderOutcome RenderScript(const RenderRequest& request);

// Why the script cannot be given to load by its name, or empty when it can.
std::string WhyNotLoadable(const std::string& script);

// Why one of the pictures (or the animation) to write is the file the last load opened, by its
// device and inode (an installed example found by a plain name, a link to
// the script, another name of it), or empty when none is.
std::string WhyReplacesScriptRun(const RenderRequest& request);
// Whether output is that file, or a link to it, or another name of it.
bool IsTheScriptRun(const std::string& output);

// The exit status of a result: 0, 3, 2, 2, 1 (64, a usage error, for a
// picture that would replace the script is the caller's to give).
int ExitCodeOf(RenderResult result);
const char* ResultName(RenderResult result);
