#include "web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "platform/charset.h"
#include "platform/key_codes.h"
#include "state/short_text.h"
#include "web/web_keys.h"

namespace {

// The page's side (web/page.js) keeps the events in a queue; the program
// takes them one at a time when it polls or waits.
enum EventKind { kNoEvent = 0, kKeyEvent = 1, kStopEvent = 2, kLineEvent = 3, kLineLimitEvent = 4 };
constexpr int kEventKindMask = 0xFF;
constexpr int kCtrlFlag = 0x100;
constexpr int kAltFlag = 0x200;
constexpr int kEventTextSize = 1024;

constexpr std::array<uint32_t, 16> MakeRgbaPalette() {
    std::array<uint32_t, 16> rgba{};
    for (size_t i = 0; i < rgba.size(); ++i) {
        const Rgb& c = kPalette[i];
        // ImageData is R, G, B, A in memory order; wasm is little-endian.
        rgba[i] = 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | uint32_t{c.r};
    }
    return rgba;
}
constexpr std::array<uint32_t, 16> kRgbaPalette = MakeRgbaPalette();

// A run hands the browser its turn at least this often, whatever the
// pacing of the presents.
constexpr double kLongestRunWithoutYieldMs = 100;

// Not a palette index: a screen remembered as all of it is shown in full.
constexpr uint8_t kNeverShown = 0xFF;

// The first column where two rows differ, or kScreenWidth: eight pixels at a
// time, as the page's C library's memcmp goes a byte at a time.
int FirstDifference(const uint8_t* now, const uint8_t* was) {
    int x = 0;
    for (; x + 8 <= kScreenWidth; x += 8) {
        uint64_t a, b;
        std::memcpy(&a, now + x, sizeof a);
        std::memcpy(&b, was + x, sizeof b);
        if (a != b) break;
    }
    while (x < kScreenWidth && now[x] == was[x]) ++x;
    return x;
}

}  // namespace

// clang-format off
EM_JS(int, turtle_page_open, (), {
    return TurtlePage.open() ? 0 : -1;
});

// Shows the part (left, top, width, height) of the screen that changed; the
// page reads the pixels straight from the program's memory.
EM_JS(void, turtle_page_present, (const uint32_t* rgba, int left, int top, int width, int height), {
    TurtlePage.present(HEAPU8.buffer, rgba, left, top, width, height);
});

// The next event's kind and flags; a key's name or a line's text is written
// to text as UTF-8.
EM_JS(int, turtle_page_next_event, (char* text, int size), {
    const event = TurtlePage.nextEvent();
    if (!event) return 0;
    stringToUTF8(event.text || "", text, size);
    return event.kind | (event.ctrl ? 0x100 : 0) | (event.alt ? 0x200 : 0);
});

// Pauses the program until the page has an event for it.
EM_ASYNC_JS(void, turtle_page_wait_event, (), {
    await TurtlePage.waitEvent();
});

// Pauses the program for a moment, so the browser can show the screen and
// handle input.
EM_ASYNC_JS(void, turtle_page_yield, (), {
    await TurtlePage.yieldToBrowser();
});

EM_JS(void, turtle_page_message, (const char* text, int length), {
    TurtlePage.message(UTF8ToString(text, length));
});

EM_JS(void, turtle_page_running, (int running), {
    TurtlePage.setRunning(!!running);
});
// clang-format on

int WebBackend::Open() {
    rgba.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, kRgbaPalette[kBlack]);
    shown.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, kNeverShown);
    keys.clear();
    lineLimits.clear();
    running = false;
    breakPending = false;
    return turtle_page_open();
}

std::string WebBackend::ErrorText(int) { return "Graphics hardware not detected (the page has no canvas)"; }

void WebBackend::Close() {
    keys.clear();
    breakPending = false;
}

int WebBackend::WaitKey(const Framebuffer& screen) {
    if (running) turtle_page_running(0);
    running = false;
    breakPending = false;  // a break at the prompt does nothing
    TakeEvents();
    // Keys typed ahead (or a line from the page) are taken without showing
    // every step; the screen is shown whenever the program must wait.
    while (keys.empty()) {
        Present(screen);
        turtle_page_wait_event();
        TakeEvents();
    }
    const int code = keys.front();
    keys.pop_front();
    return code;
}

bool WebBackend::KeyWaiting() {
    TakeEvents();
    return !keys.empty();
}

RunSignal WebBackend::Poll(const Framebuffer& screen, bool present) {
    if (!running) turtle_page_running(1);
    running = true;
    // The browser gets its turn (to show the frame, deliver keys and clicks)
    // at the poll after a present, a few milliseconds later, rather than in
    // the present itself: the core times each present to decide how often to
    // present, and whatever the browser does in its turn is no cost of
    // presenting. Polls that all present still yield now and then.
    const double now = emscripten_get_now();
    if (present) {
        Present(screen);
        framePending = true;
    }
    if ((framePending && !present) || now - lastYieldMs >= kLongestRunWithoutYieldMs) {
        turtle_page_yield();
        framePending = false;
        lastYieldMs = emscripten_get_now();
    }
    TakeEvents();
    if (!breakPending) return RunSignal::None;
    breakPending = false;
    if (onBreak) onBreak();
    return RunSignal::Break;
}

void WebBackend::ShowTitleMessage(std::string_view text) {
    turtle_page_message(text.data(), static_cast<int>(text.size()));
}

// Only the rectangle around what changed since the last present is
// converted and put on the canvas: during a long run that is mostly the
// marker's box, and the browser then redraws little.
void WebBackend::Present(const Framebuffer& screen) {
    assert(screen.pixels.size() == shown.size() && "the screen is 640 x 480");
    const uint8_t* now = screen.pixels.data();
    const uint8_t* was = shown.data();
    int top = -1, bottom = -1, left = kScreenWidth, right = -1;
    for (int y = 0; y < kScreenHeight; ++y) {
        const size_t row = static_cast<size_t>(y) * kScreenWidth;
        const int first = FirstDifference(now + row, was + row);
        if (first == kScreenWidth) continue;
        if (top < 0) top = y;
        bottom = y;
        int last = kScreenWidth - 1;
        while (now[row + last] == was[row + last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) {
        turtle_page_present(rgba.data(), 0, 0, 0, 0);
        return;
    }
    for (int y = top; y <= bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * kScreenWidth;
        for (int x = left; x <= right; ++x) {
            const size_t at = row + static_cast<size_t>(x);
            shown[at] = now[at];
            rgba[at] = kRgbaPalette[now[at] & 15];
        }
    }
    turtle_page_present(rgba.data(), left, top, right - left + 1, bottom - top + 1);
}

void WebBackend::TakeEvents() {
    char text[kEventTextSize];
    for (;;) {
        const int event = turtle_page_next_event(text, kEventTextSize);
        switch (event & kEventKindMask) {
        case kNoEvent:
            return;
        case kKeyEvent:
            TakeKey(text, (event & kCtrlFlag) != 0, (event & kAltFlag) != 0);
            break;
        case kStopEvent:
            if (running) breakPending = true;
            break;
        case kLineEvent:
            TypeFreshLine(text);
            break;
        case kLineLimitEvent:
            TakeLineLimit(text);
            break;
        default:
            break;
        }
    }
}

void WebBackend::TakeKey(const std::string& key, bool ctrl, bool alt) {
    const WebKey converted = ConvertWebKey(key, ctrl, alt);
    if (converted.breakKey || (converted.controlC && running)) {
        if (running) breakPending = true;
        return;
    }
    keys.insert(keys.end(), converted.codes.begin(), converted.codes.end());
}

// A line from the page's buttons (loading an opened script): whatever was
// typed at the prompt is rubbed out first, then the line is typed and run.
void WebBackend::TypeFreshLine(const std::string& line) {
    keys.insert(keys.end(), kShortTextMax, kBackspace);
    for (int code : TextToKeyCodes(line)) keys.push_back(code);
    keys.push_back(kEnter);
}

// A limit for the line the page gives next ("0" for none); lines typed at
// the keyboard have none.
void WebBackend::TakeLineLimit(const std::string& count) {
    uint64_t limit = 0;
    for (char digit : count) {
        if (digit < '0' || digit > '9' || limit > UINT64_MAX / 10 - 1) return;
        limit = limit * 10 + static_cast<uint64_t>(digit - '0');
    }
    lineLimits.push_back(limit);
}

uint64_t WebBackend::CommandLimit() const {
    if (lineLimits.empty()) return 0;
    const uint64_t limit = lineLimits.front();
    lineLimits.pop_front();
    return limit;
}
