/*
 * Feeds a run from one queue of key codes, where typed keys and run keys share a single order.
 * WaitKey discards run keys at the front, while Poll takes one only from the front, so a typed key
 * ahead of it holds it back. The screens passed in are counted, not drawn.
 */
#include "platform/headless_backend.h"

#include <algorithm>

namespace {

// The pseudo-keys mean something only while a line runs: at the prompt
// they are dropped, all but a save of the watched script.
bool IsRunKey(int code) { return code <= kBreakKey && code != kPointKey; }
bool IsDroppedAtPrompt(int code) { return IsRunKey(code) && code != kScriptSavedKey; }

// Callers have already removed the code from the queue, so one without a case here is lost as
// None.
RunSignal SignalOf(int code) {
    switch (code) {
    case kBreakKey: return RunSignal::Break;
    case kPictureKey: return RunSignal::Picture;
    case kPauseKey: return RunSignal::Pause;
    case kStepKey: return RunSignal::Step;
    case kFasterKey: return RunSignal::Faster;
    case kSlowerKey: return RunSignal::Slower;
    case kScriptSavedKey: return RunSignal::Rerun;
    case kPausedBackKey: return RunSignal::ReviewBack;
    case kPausedForwardKey: return RunSignal::ReviewForward;
    case kPausedStartKey: return RunSignal::ReviewStart;
    case kPausedEndKey: return RunSignal::ReviewEnd;
    default: return RunSignal::None;
    }
}

}  // namespace

int HeadlessBackend::WaitKey(const Framebuffer&) {
    ++presents;
    while (!keys.empty() && IsDroppedAtPrompt(keys.front())) keys.pop_front();
    if (keys.empty()) return kNoMoreKeys;
    int code = keys.front();
    keys.pop_front();
    return code;
}

bool HeadlessBackend::KeyWaiting() {
    while (!keys.empty() && IsDroppedAtPrompt(keys.front())) keys.pop_front();
    return !keys.empty() && keys.front() != kScriptSavedKey;  // a save is no key
}

RunSignal HeadlessBackend::Poll(const Framebuffer&, bool present) {
    if (present) ++presents;
    if (keys.empty() || !IsRunKey(keys.front())) return RunSignal::None;
    const int code = keys.front();
    keys.pop_front();
    return SignalOf(code);
}

RunSignal HeadlessBackend::WaitWhilePaused(const Framebuffer&) {
    ++presents;
    // Searches past typed keys, which keep their order for the prompt: with 'a', kStepKey queued,
    // Step is returned and 'a' stays.
    const auto found = std::find_if(keys.begin(), keys.end(), IsRunKey);
    if (found == keys.end()) return RunSignal::Quit;  // as the keys running dry at the prompt
    const int code = *found;
    keys.erase(found);
    return SignalOf(code);
}

void HeadlessBackend::Type(std::string_view text) {
    // Unsigned, so that byte 0xE1 queues as 225 and not as a negative code.
    for (unsigned char c : text) keys.push_back(c);
}
