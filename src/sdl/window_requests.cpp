#include "sdl/window_requests.h"

#include "platform/key_codes.h"

#include <tuple>

void WindowRequests::AddKey(const SdlKey& key, bool running) {
    controlLetter = 0;
    if (key.fullscreen) return;
    if (key.breakKey || (key.controlC && running)) {
        if (running) breakKey = true;
        return;
    }
    // While a line runs F12 saves the screen there and then.
    if (key.picture && running) {
        picture = true;
        return;
    }
    // The keys that watch a run ask it at once, and type nothing ahead.
    if (key.whileRunning != RunSignal::None && running) {
        watching.push_back(key.whileRunning);
        return;
    }
    controlLetter = key.controlLetter;
    keys.insert(keys.end(), key.codes.begin(), key.codes.end());
}

void WindowRequests::AddText(const char* text) {
    for (int code : ConvertSdlText(text, controlLetter)) keys.push_back(code);
    controlLetter = 0;
}

void WindowRequests::AddPoint(int x, int y) {
    points.emplace_back(x, y);
    keys.push_back(kPointKey);
}

void WindowRequests::EnterPrompt() {
    breakKey = false;  // a break at the prompt does nothing
    for (RunSignal signal : watching) {
        if (signal == RunSignal::Faster || signal == RunSignal::Slower) {
            keys.push_front(signal == RunSignal::Faster ? kScanPageUp : kScanPageDown);
            keys.push_front(kExtendedKey);
        }
    }
    watching.clear();
    if (picture) {  // F12 came as the line ended: it is a key at the prompt now
        picture = false;
        keys.push_front(kScanF12);
        keys.push_front(kExtendedKey);
    }
}

bool WindowRequests::TakeKey(int& code) {
    if (keys.empty()) return false;
    code = keys.front();
    keys.pop_front();
    return true;
}

bool WindowRequests::TakePoint(int& x, int& y) {
    if (points.empty()) return false;
    std::tie(x, y) = points.front();
    points.pop_front();
    return true;
}

bool WindowRequests::TakeScriptSave() {
    const bool saved = scriptSaved;
    scriptSaved = false;
    return saved;
}

RunSignal WindowRequests::TakeRunSignal() {
    if (TakeScriptSave()) return RunSignal::Rerun;
    if (breakKey) {
        breakKey = false;
        return RunSignal::Break;
    }
    if (picture) {
        picture = false;
        return RunSignal::Picture;
    }
    if (!watching.empty()) {
        const RunSignal signal = watching.front();
        watching.pop_front();
        return signal;
    }
    return RunSignal::None;
}
