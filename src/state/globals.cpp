#include "state/globals.h"

#include <memory>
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

std::unique_ptr<Globals> SetGlobalsAside() {
    Globals& live = globals_detail::live;
    auto saved = std::make_unique<Globals>(std::move(live));
    live = Globals();
    ResetGlobals();
    return saved;
}

void RestoreGlobals(std::unique_ptr<Globals> saved) {
    Globals& live = globals_detail::live;
    live = std::move(*saved);
    SetActiveScreen(live.screen);
}
