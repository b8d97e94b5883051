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

// The screen's memory while no state is held (after ReleaseGlobals).
std::vector<uint8_t> spareScreen;
Backend* spareBackend = nullptr;

}  // namespace

namespace globals_detail {
std::unique_ptr<Globals> live = MakeGlobals();
}

void ResetGlobals() {
    using globals_detail::live;
    Backend* backend = live ? live->backend : spareBackend;
    std::vector<uint8_t> screenStorage = live ? std::move(live->screen.pixels) : std::move(spareScreen);
    live.reset();
    live = MakeGlobals(std::move(screenStorage));
    live->backend = backend;
}

void ReleaseGlobals() {
    using globals_detail::live;
    if (!live) return;
    spareBackend = live->backend;
    spareScreen = std::move(live->screen.pixels);
    live.reset();
}

std::unique_ptr<Globals> SetGlobalsAside() {
    using globals_detail::live;
    std::unique_ptr<Globals> saved = std::move(live);
    live = MakeGlobals();
    return saved;
}

void RestoreGlobals(std::unique_ptr<Globals> saved) {
    using globals_detail::live;
    live = std::move(saved);
    SetActiveScreen(live->screen);
}
