// The headless back end, keeping the screen as it was shown at every key
// wait: a test sees an overlay while it was up, the screen when a key
// arrived and what followed it, or the last screen before the keys ran out.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/headless_backend.h"
#include "state/globals.h"

class RecordingBackend : public HeadlessBackend {
public:
    struct Shown {
        int key;             // the key handed out at this wait, or kNoMoreKeys
        Framebuffer screen;  // the screen shown while the key was awaited
        bool errorRaised;    // whether a report stood at the time
    };

    int WaitKey(const Framebuffer& screen) override {
        const int key = HeadlessBackend::WaitKey(screen);
        shown.push_back({key, screen, G().run.ErrorRaised});
        return key;
    }

    // The screen at wait number `wait` (from 0); a black one when the
    // program never waited that often.
    Framebuffer ScreenAtWait(size_t wait) const { return wait < shown.size() ? shown[wait].screen : Framebuffer{}; }

    // The first wait that found no key left; nullptr when there was none.
    const Shown* WhenKeysRanOut() const {
        for (const Shown& wait : shown)
            if (wait.key == kNoMoreKeys) return &wait;
        return nullptr;
    }

    std::vector<Shown> shown;
};
