#include "state/globals.h"

#include <memory>

#include "platform/graphics.h"

namespace {

// A fresh state is the state at start-up, the marker's buffer included, and
// the drawing operations draw on its screen.
std::unique_ptr<Globals> MakeGlobals() {
    auto fresh = std::make_unique<Globals>();
    fresh->run.CurrentLine.reserve(kShortTextMax);
    fresh->markerBuffer.assign(kMarkerBufferSize, 0);
    SetActiveScreen(fresh->screen);
    return fresh;
}

}  // namespace

namespace globals_detail {
std::unique_ptr<Globals> live = MakeGlobals();
}

void ResetGlobals() {
    Backend* backend = globals_detail::live->backend;
    globals_detail::live = MakeGlobals();
    globals_detail::live->backend = backend;
}
