#include "sdl/sdl_desktop.h"

#include "platform/framebuffer.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Room left around a doubled window for its frame, title bar and panels.
constexpr int kFrameMarginWidth = 16;
constexpr int kFrameMarginHeight = 48;
constexpr int kLargestScale = 8;

// The largest whole factor up to highest at which the desktop leaves room
// for the window, its frame included; at least 1, and highest when the
// desktop's size cannot be learnt.
int LargestScaleThatFits(int highest) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return highest;
        usable = {0, 0, mode.w, mode.h};
    }
    int scale = highest;
    while (scale > 1 && (usable.w < scale * kScreenWidth + kFrameMarginWidth ||
                         usable.h < scale * kScreenHeight + kFrameMarginHeight))
        --scale;
    return scale;
}

// The scale asked for, unless the window would not fit on the desktop, where
// its prompt would be out of sight: then the largest that fits, as said.
int FittingScale(int asked) {
    const int fitting = LargestScaleThatFits(asked);
    if (fitting < asked)
        std::fprintf(stderr, "turtle: --scale %d does not fit on the screen; using --scale %d\n", asked, fitting);
    return fitting;
}

}  // namespace

// SDL joins the desktop's D-Bus session bus as it starts. With no session
// bus to join, the D-Bus library would launch one (dbus-launch): a daemon,
// or a search for the program, that a turtle window has no use for. An
// address it cannot use makes it give up at once.
void KeepDbusFromLaunchingABus() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    if (runtime != nullptr && stat((std::string(runtime) + "/bus").c_str(), &bus) == 0) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

// With no display SDL falls back on drivers that draw into memory only; a
// window nobody sees would leave the program waiting for keys for ever.
// They are taken only when asked for by name (SDL_VIDEODRIVER).
bool ShowsWindows() {
    const char* name = SDL_GetCurrentVideoDriver();
    const std::string_view driver = name != nullptr ? name : "";
    const bool invisible = driver == "offscreen" || driver == "dummy" || driver == "evdev";
    return !invisible || SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
}

int ChooseScale(int asked) {
    return asked >= 1 && asked <= kLargestScale ? FittingScale(asked) : LargestScaleThatFits(2);
}
