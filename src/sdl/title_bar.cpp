#include "sdl/title_bar.h"

#include <SDL.h>

#include <algorithm>

namespace {
constexpr uint64_t kMessageMs = 3000;
}  // namespace

void TitleBar::ShowSpeed(SDL_Window* window, int speed) {
    base = speed == 0 ? std::string(kName) : std::string(kName) + " - speed " + std::to_string(speed);
    if (window == nullptr || messageUntil != 0) return;
    SDL_SetWindowTitle(window, base.c_str());
    SDL_PumpEvents();  // which sends the new title to the display now
}

void TitleBar::ShowMessage(SDL_Window* window, std::string_view text) {
    if (window == nullptr) return;
    // Plain ASCII: without a UTF-8 C locale SDL cannot set the desktop's
    // UTF-8 title, and an em dash would show as mojibake in the old one.
    const std::string title = std::string(kName) + " - " + std::string(text);
    SDL_SetWindowTitle(window, title.c_str());
    SDL_PumpEvents();  // which sends the new title to the display now
    messageUntil = SDL_GetTicks64() + kMessageMs;
}

void TitleBar::RestoreWhenDue(SDL_Window* window) {
    if (messageUntil == 0 || SDL_GetTicks64() < messageUntil) return;
    messageUntil = 0;
    if (window != nullptr) SDL_SetWindowTitle(window, base.c_str());
}

int TitleBar::MillisecondsUntilDue() const {
    if (messageUntil == 0) return -1;
    const uint64_t now = SDL_GetTicks64();
    return static_cast<int>(std::max<uint64_t>(messageUntil - std::min(now, messageUntil), 1));
}
