#include "state/globals.h"

#include <memory>

#include "platform/graphics.h"

namespace {

// A fresh state is the state at start-up, the marker's buffer included, and
// the drawing operations draw on its screen.
std::unique_ptr<Globals> MakeGlobals(std::vector<uint8_t>&& screenStorage = {}) {
    auto fresh = std::make_unique<Globals>(std::move(screenStorage));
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
    std::vector<uint8_t> screenStorage = std::move(globals_detail::live->screen.pixels);
    globals_detail::live.reset();
    globals_detail::live = MakeGlobals(std::move(screenStorage));
    globals_detail::live->backend = backend;
}
