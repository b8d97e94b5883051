#include "platform/headless_backend.h"

int HeadlessBackend::WaitKey(const Framebuffer&) {
    ++presents;
    while (!keys.empty() && keys.front() == kBreakKey) keys.pop_front();  // a break at the prompt does nothing
    if (keys.empty()) return kNoMoreKeys;
    int code = keys.front();
    keys.pop_front();
    return code;
}

bool HeadlessBackend::KeyWaiting() {
    while (!keys.empty() && keys.front() == kBreakKey) keys.pop_front();
    return !keys.empty();
}

RunSignal HeadlessBackend::Poll(const Framebuffer&, bool present) {
    if (present) ++presents;
    if (!keys.empty() && keys.front() == kBreakKey) {
        keys.pop_front();
        return RunSignal::Break;
    }
    return RunSignal::None;
}

void HeadlessBackend::Type(std::string_view text) {
    for (unsigned char c : text) keys.push_back(c);
}
