#include "sdl/sdl_backend.h"

#include "platform/key_codes.h"
#include "sdl/sdl_keys.h"
#include "sdl/x11_window.h"

#include <SDL.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace {

// Error codes Open returns; all of them mean the window could not be made.
constexpr int kErrorInit = -1;
constexpr int kErrorWindow = -2;
constexpr int kErrorSurface = -3;

// Room left around a doubled window for its frame, title bar and panels.
constexpr int kFrameMarginWidth = 16;
constexpr int kFrameMarginHeight = 48;
constexpr int kLargestScale = 8;

constexpr char kTitle[] = "turtle";
constexpr uint64_t kTitleMessageMs = 3000;

// With no display SDL falls back on drivers that draw into memory only; a
// window nobody sees would leave the program waiting for keys for ever.
// They are taken only when asked for by name (SDL_VIDEODRIVER).
bool ShowsWindows() {
    const char* name = SDL_GetCurrentVideoDriver();
    const std::string_view driver = name != nullptr ? name : "";
    const bool invisible = driver == "offscreen" || driver == "dummy" || driver == "evdev";
    return !invisible || SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
}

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

// SDL turns SIGINT into the same quit event as closing the window; the
// program then ends as interrupted, as a terminal's Ctrl+C is told apart.
volatile sig_atomic_t interruptSeen = 0;
struct sigaction sdlInterruptAction {};

void NoteInterrupt(int signal) {
    interruptSeen = 1;
    if (sdlInterruptAction.sa_handler != SIG_DFL && sdlInterruptAction.sa_handler != SIG_IGN)
        sdlInterruptAction.sa_handler(signal);
}

// Put in front of SDL's own handler, which it installed as it started.
// Without one (ignored in the background, or left to end the program) there
// is nothing to tell apart.
void WatchForInterrupt() {
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0) return;
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN || current.sa_handler == NoteInterrupt) return;
    sdlInterruptAction = current;
    struct sigaction watching = current;
    watching.sa_handler = NoteInterrupt;
    sigaction(SIGINT, &watching, nullptr);
}

// SDL's handler back in place, for SDL to take away as it quits.
void StopWatchingForInterrupt() {
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == NoteInterrupt)
        sigaction(SIGINT, &sdlInterruptAction, nullptr);
}

// Blocks SIGINT and SIGTERM for its lifetime; Previous is the mask to wait with.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t quitSignals;
        sigemptyset(&quitSignals);
        sigaddset(&quitSignals, SIGINT);
        sigaddset(&quitSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &quitSignals, &previous);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    const sigset_t& Previous() const { return previous; }

private:
    sigset_t previous;
};

}  // namespace

SdlBackend::~SdlBackend() { Close(); }

int SdlBackend::Open() {
    Close();
    failure.clear();
    quitRequested = false;
    // A program that sits at its prompt should let the screen blank.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window surface without OpenGL: on X11 it is shared memory the X
    // server copies from, and no GL driver is loaded for a palette picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    KeepDbusFromLaunchingABus();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(kErrorInit);
    sdlStarted = true;
    if (!ShowsWindows()) {
        SDL_SetError("no display to show a window on");
        return Fail(kErrorInit);
    }
    interruptSeen = 0;
    WatchForInterrupt();
    scale = options.scale >= 1 && options.scale <= kLargestScale ? FittingScale(options.scale)
                                                                 : LargestScaleThatFits(2);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                              kScreenHeight * scale, flags);
    if (window == nullptr) return Fail(kErrorWindow);
    SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
    SDL_ShowWindow(window);
    // Made once the window is shown, which it then is the sooner; where the
    // screen goes in it is worked out at the first present.
    if (SDL_GetWindowSurface(window) == nullptr) return Fail(kErrorSurface);
    eventConnection = EventConnection(window);
    SDL_StartTextInput();
    if (!watchedScript.empty() && !watch.Start(watchedScript))
        Warn("'" + watchedScript + "' cannot be watched for saves (" + watch.Problem() +
             "); it runs only once");
    return 0;
}

bool SdlBackend::Interrupted() { return interruptSeen != 0; }

int SdlBackend::Fail(int code) {
    failure = SDL_GetError();
    Close();
    return code;
}

std::string SdlBackend::ErrorText(int) {
    std::string text = "Graphics hardware not detected";
    if (!failure.empty()) text += " (" + failure + ")";
    return text;
}

void SdlBackend::Close() {
    if (window != nullptr) SDL_DestroyWindow(window);  // and its surface
    window = nullptr;
    presenter.Forget();
    eventConnection = -1;
    watch.Stop();
    StopWatchingForInterrupt();
    if (sdlStarted) SDL_Quit();
    sdlStarted = false;
    pending = {};
    titleUntil = 0;
}

int SdlBackend::WaitKey(const Framebuffer& screen) {
    running = false;
    pending.breakKey = false;  // a break at the prompt does nothing
    // A speed key that came as the line ended still changes the speed; F8
    // and F10 wait for the next run.
    for (RunSignal signal : pending.watching) {
        if (signal == RunSignal::Faster || signal == RunSignal::Slower) {
            pending.keys.push_front(signal == RunSignal::Faster ? kScanPageUp : kScanPageDown);
            pending.keys.push_front(kExtendedKey);
        }
    }
    pending.watching.clear();
    if (pending.picture) {     // F12 came as the line ended: it is a key at the prompt now
        pending.picture = false;
        pending.keys.push_front(kScanF12);
        pending.keys.push_front(kExtendedKey);
    }
    PumpEvents();
    for (;;) {
        if (quitRequested || window == nullptr) return kNoMoreKeys;
        if (pending.scriptSaved) {  // the keys typed ahead wait for the prompt after the run
            pending.scriptSaved = false;
            return kScriptSavedKey;
        }
        // Keys already typed are handed out without a present in between,
        // so a burst of them is drawn once, when the last has been taken.
        if (!pending.keys.empty()) {
            const int code = pending.keys.front();
            pending.keys.pop_front();
            return code;
        }
        const bool drawn = presenter.Present(window, screen);
        RestoreTitleWhenDue();
        // SDL turns SIGINT and SIGTERM into a quit event when it pumps; held
        // back from here until the wait, one that comes now still wakes it.
        const SignalsHeld held;
        // A present may have read events off the connection on its way.
        PumpEvents();
        if (quitRequested || pending.scriptSaved || !pending.keys.empty() || (drawn && presenter.WholeWindowDue()))
            continue;
        WaitForEvents(held.Previous());
        PumpEvents();
    }
}

// Sleeps until the window has events, a signal comes, the title is due to
// go back, or the watched script's folder changes or a save of it is due.
// On X11 this waits on the connection itself rather than in
// SDL_WaitEvent: SDL wakes a waiting SDL_WaitEvent with a message it sends
// to the window over a second connection, and when the window is closed
// right after a key the X server may see that message after the window has
// gone, an error that ends the program. Nothing may be left unread here:
// PumpEvents has just emptied Xlib's queue.
void SdlBackend::WaitForEvents(const sigset_t& signalsDuringWait, int longestMs) {
    const int timeout = LongestWait(longestMs);
    if (eventConnection >= 0) {
        pollfd readable[2] = {{eventConnection, POLLIN, 0}, {watch.Descriptor(), POLLIN, 0}};
        const timespec wait{timeout / 1000, (timeout % 1000) * 1000000L};
        ppoll(readable, watch.Descriptor() >= 0 ? 2 : 1, timeout < 0 ? nullptr : &wait, &signalsDuringWait);
        return;
    }
    sigset_t held;
    pthread_sigmask(SIG_SETMASK, &signalsDuringWait, &held);
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout) != 0)
        HandleEvent(event);
    else if (timeout < 0)  // the event queue broke: nothing more can come
        quitRequested = true;
    pthread_sigmask(SIG_SETMASK, &held, nullptr);
}

// SDL's own wait cannot watch the script's folder: without the X
// connection to wait on, the wait looks at the folder every few moments.
int SdlBackend::LongestWait(int longestMs) const {
    constexpr int kFolderLookMs = 20;
    int timeout = longestMs;
    const auto shorten = [&timeout](int most) { timeout = timeout < 0 ? most : std::min(timeout, most); };
    if (titleUntil != 0) {
        const uint64_t now = SDL_GetTicks64();
        shorten(static_cast<int>(std::max<uint64_t>(titleUntil - std::min(now, titleUntil), 1)));
    }
    if (const int untilSave = watch.MillisecondsUntilDue(FileWatch::Clock::now()); untilSave >= 0) shorten(untilSave);
    if (watch.Descriptor() >= 0 && eventConnection < 0) shorten(kFolderLookMs);
    return timeout;
}

void SdlBackend::ReadScriptSaves() {
    if (watch.Descriptor() < 0) return;
    const FileWatch::Clock::time_point now = FileWatch::Clock::now();
    watch.ReadChanges(now);
    if (watch.TakeSave(now)) pending.scriptSaved = true;
}

bool SdlBackend::KeyWaiting() {
    PumpEvents();
    RestoreTitleWhenDue();
    return !quitRequested && !pending.keys.empty();
}

RunSignal SdlBackend::Poll(const Framebuffer& screen, bool present) {
    running = true;
    PumpEvents();
    if (quitRequested || window == nullptr) return RunSignal::Quit;
    RestoreTitleWhenDue();
    if (present || presenter.WholeWindowDue()) presenter.Present(window, screen);
    return TakeRunSignal();
}

RunSignal SdlBackend::TakeRunSignal() {
    if (pending.scriptSaved) {
        pending.scriptSaved = false;
        return RunSignal::Rerun;
    }
    if (pending.breakKey) {
        pending.breakKey = false;
        return RunSignal::Break;
    }
    if (pending.picture) {
        pending.picture = false;
        return RunSignal::Picture;
    }
    if (!pending.watching.empty()) {
        const RunSignal signal = pending.watching.front();
        pending.watching.pop_front();
        return signal;
    }
    return RunSignal::None;
}

// Sleeps on the window's events, so that the break key, the close button,
// Alt+Enter and the other keys are answered as soon as they come.
void SdlBackend::SleepUntil(BackendClock::time_point moment) {
    for (;;) {
        PumpEvents();
        if (quitRequested || window == nullptr || pending.breakKey || pending.picture || !pending.watching.empty() ||
            pending.scriptSaved)
            return;
        const BackendClock::time_point now = BackendClock::now();
        if (now >= moment) return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(moment - now).count();
        const SignalsHeld held;
        PumpEvents();
        if (quitRequested || pending.breakKey || pending.scriptSaved) return;
        WaitForEvents(held.Previous(), static_cast<int>(std::max<int64_t>(left, 1)));
    }
}

RunSignal SdlBackend::WaitWhilePaused(const Framebuffer& screen) {
    running = true;
    for (;;) {
        PumpEvents();
        if (quitRequested || window == nullptr) return RunSignal::Quit;
        const RunSignal signal = TakeRunSignal();
        if (signal != RunSignal::None) return signal;
        const bool drawn = presenter.Present(window, screen);
        RestoreTitleWhenDue();
        const SignalsHeld held;
        PumpEvents();
        if (quitRequested || pending.breakKey || pending.picture || !pending.watching.empty() || pending.scriptSaved ||
            (drawn && presenter.WholeWindowDue()))
            continue;
        WaitForEvents(held.Previous());
    }
}

bool SdlBackend::TakePoint(int& x, int& y) {
    if (pending.points.empty()) return false;
    std::tie(x, y) = pending.points.front();
    pending.points.pop_front();
    return true;
}

void SdlBackend::ShowSpeed(int speed) {
    baseTitle = speed == 0 ? std::string(kTitle) : std::string(kTitle) + " - speed " + std::to_string(speed);
    if (window == nullptr || titleUntil != 0) return;  // a message shows: the title comes back after it
    SDL_SetWindowTitle(window, baseTitle.c_str());
    SDL_PumpEvents();  // which sends the new title to the display now
}

void SdlBackend::ShowTitleMessage(std::string_view text) {
    if (window == nullptr) return;
    // Plain ASCII: without a UTF-8 C locale SDL cannot set the desktop's
    // UTF-8 title, and an em dash would show as mojibake in the old one.
    const std::string title = std::string(kTitle) + " - " + std::string(text);
    SDL_SetWindowTitle(window, title.c_str());
    SDL_PumpEvents();  // which sends the new title to the display now
    titleUntil = SDL_GetTicks64() + kTitleMessageMs;
}

void SdlBackend::RestoreTitleWhenDue() {
    if (titleUntil == 0 || SDL_GetTicks64() < titleUntil) return;
    titleUntil = 0;
    if (window != nullptr) SDL_SetWindowTitle(window, baseTitle.c_str());
}

void SdlBackend::PumpEvents() {
    if (window == nullptr) return;
    ReadScriptSaves();
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
}

void SdlBackend::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        quitRequested = true;
        break;
    case SDL_WINDOWEVENT:
        HandleWindowEvent(event.window.event);
        break;
    case SDL_KEYDOWN:
        HandleKeyDown(event);
        break;
    case SDL_MOUSEBUTTONDOWN:
        // A click during a run or over help or the list does nothing.
        if (int x = 0, y = 0; event.button.button == SDL_BUTTON_LEFT && pointsWanted && !running &&
                              presenter.ScreenPixelAt(event.button.x, event.button.y, x, y)) {
            pending.points.emplace_back(x, y);
            pending.keys.push_back(kPointKey);
        }
        break;
    case SDL_TEXTINPUT:
        for (int code : ConvertSdlText(event.text.text, pending.controlLetter)) pending.keys.push_back(code);
        pending.controlLetter = 0;
        break;
    default:
        break;
    }
}

void SdlBackend::HandleWindowEvent(int windowEvent) {
    switch (windowEvent) {
    case SDL_WINDOWEVENT_CLOSE:
        quitRequested = true;
        break;
    // SDL reports the size it expects, which the window may not have taken:
    // the real one is asked for at the next present.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
        presenter.Resized();
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        presenter.Exposed();
        break;
    default:
        break;
    }
}

void SdlBackend::HandleKeyDown(const SDL_Event& event) {
    const SdlKey key = ConvertSdlKey(event.key.keysym.sym, event.key.keysym.mod);
    pending.controlLetter = 0;
    if (key.fullscreen) {
        if (event.key.repeat == 0) ToggleFullscreen();
        return;
    }
    if (key.breakKey || (key.controlC && running)) {
        if (running) pending.breakKey = true;
        return;
    }
    // While a line runs F12 saves the screen there and then.
    if (key.picture && running) {
        pending.picture = true;
        return;
    }
    // The keys that watch a run ask it at once, and type nothing ahead.
    if (key.whileRunning != RunSignal::None && running) {
        pending.watching.push_back(key.whileRunning);
        return;
    }
    pending.controlLetter = key.controlLetter;
    pending.keys.insert(pending.keys.end(), key.codes.begin(), key.codes.end());
}

void SdlBackend::ToggleFullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // With no window manager nothing may change but SDL's idea of the size.
    presenter.Resized();
}
