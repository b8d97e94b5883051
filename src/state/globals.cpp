#include "state/globals.h"

#include <utility>

#include "platform/graphics.h"
#include "state/short_text.h"

namespace globals_detail {
Globals live;
}

// A fresh record takes the old screen's memory, which saves allocating and
// mapping its pages again.
void ResetGlobals() {
    Globals& live = globals_detail::live;
    live = Globals(std::move(live.screen.pixels));
    live.run.CurrentLine.reserve(kShortTextMax);
    live.markerBuffer.assign(kMarkerBufferSize, 0);
    SetActiveScreen(live.screen);
}

void ReleaseGlobals() {
    Globals& live = globals_detail::live;
    live = Globals(std::move(live.screen.pixels));
}
