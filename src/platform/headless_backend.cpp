#include "platform/headless_backend.h"

namespace {

// The pseudo-keys mean something only while a line runs: at the prompt
// they are dropped.
bool IsRunKey(int code) { return code == kBreakKey || code == kPictureKey; }

}  // namespace

int HeadlessBackend::WaitKey(const Framebuffer&) {
    ++presents;
    while (!keys.empty() && IsRunKey(keys.front())) keys.pop_front();
    if (keys.empty()) return kNoMoreKeys;
    int code = keys.front();
    keys.pop_front();
    return code;
}

bool HeadlessBackend::KeyWaiting() {
    while (!keys.empty() && IsRunKey(keys.front())) keys.pop_front();
    return !keys.empty();
}

RunSignal HeadlessBackend::Poll(const Framebuffer&, bool present) {
    if (present) ++presents;
    if (!keys.empty() && keys.front() == kBreakKey) {
        keys.pop_front();
        return RunSignal::Break;
    }
    if (!keys.empty() && keys.front() == kPictureKey) {
        keys.pop_front();
        return RunSignal::Picture;
    }
    return RunSignal::None;
}

void HeadlessBackend::Type(std::string_view text) {
    for (unsigned char c : text) keys.push_back(c);
}
