#include "sdl/sdl_backend.h"

#include "platform/key_codes.h"
#include "sdl/quit_signals.h"
#include "sdl/sdl_desktop.h"
#include "sdl/sdl_keys.h"
#include "sdl/x11_window.h"

#include <SDL.h>
#include <poll.h>
#include <pthread.h>

#include <algorithm>

namespace {

// Error codes Open returns; all of them mean the window could not be made.
constexpr int kErrorInit = -1;
constexpr int kErrorWindow = -2;
constexpr int kErrorSurface = -3;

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
    StartWatchingForInterrupt();
    scale = ChooseScale(options.scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow(TitleBar::kName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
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

bool SdlBackend::Interrupted() { return InterruptSeen(); }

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
    requests = {};
    title.Forget();
}

int SdlBackend::WaitKey(const Framebuffer& screen) {
    running = false;
    requests.EnterPrompt();
    PumpEvents();
    for (;;) {
        if (quitRequested || window == nullptr) return kNoMoreKeys;
        // The keys typed ahead wait for the prompt after the run.
        if (requests.TakeScriptSave()) return kScriptSavedKey;
        // Keys already typed are handed out without a present in between,
        // so a burst of them is drawn once, when the last has been taken.
        if (int code = 0; requests.TakeKey(code)) return code;
        const bool drawn = presenter.Present(window, screen);
        title.RestoreWhenDue(window);
        // SDL turns SIGINT and SIGTERM into a quit event when it pumps; held
        // back from here until the wait, one that comes now still wakes it.
        const SignalsHeld held;
        // A present may have read events off the connection on its way.
        PumpEvents();
        if (quitRequested || requests.ScriptSaved() || requests.KeysWaiting() || (drawn && presenter.WholeWindowDue()))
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
    if (const int untilTitle = title.MillisecondsUntilDue(); untilTitle >= 0) shorten(untilTitle);
    if (const int untilSave = watch.MillisecondsUntilDue(FileWatch::Clock::now()); untilSave >= 0) shorten(untilSave);
    if (watch.Descriptor() >= 0 && eventConnection < 0) shorten(kFolderLookMs);
    return timeout;
}

void SdlBackend::ReadScriptSaves() {
    if (watch.Descriptor() < 0) return;
    const FileWatch::Clock::time_point now = FileWatch::Clock::now();
    watch.ReadChanges(now);
    if (watch.TakeSave(now)) requests.AddScriptSave();
}

bool SdlBackend::KeyWaiting() {
    PumpEvents();
    title.RestoreWhenDue(window);
    return !quitRequested && requests.KeysWaiting();
}

RunSignal SdlBackend::Poll(const Framebuffer& screen, bool present) {
    running = true;
    PumpEvents();
    if (quitRequested || window == nullptr) return RunSignal::Quit;
    title.RestoreWhenDue(window);
    if (present || presenter.WholeWindowDue()) presenter.Present(window, screen);
    return requests.TakeRunSignal();
}

// Sleeps on the window's events, so that the break key, the close button,
// Alt+Enter and the other keys are answered as soon as they come.
void SdlBackend::SleepUntil(BackendClock::time_point moment) {
    for (;;) {
        PumpEvents();
        if (quitRequested || window == nullptr || requests.RunSignalWaiting()) return;
        const BackendClock::time_point now = BackendClock::now();
        if (now >= moment) return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(moment - now).count();
        const SignalsHeld held;
        PumpEvents();
        if (quitRequested || requests.BreakWaiting() || requests.ScriptSaved()) return;
        WaitForEvents(held.Previous(), static_cast<int>(std::max<int64_t>(left, 1)));
    }
}

RunSignal SdlBackend::WaitWhilePaused(const Framebuffer& screen) {
    running = true;
    for (;;) {
        PumpEvents();
        if (quitRequested || window == nullptr) return RunSignal::Quit;
        const RunSignal signal = requests.TakeRunSignal();
        if (signal != RunSignal::None) return signal;
        const bool drawn = presenter.Present(window, screen);
        title.RestoreWhenDue(window);
        const SignalsHeld held;
        PumpEvents();
        if (quitRequested || requests.RunSignalWaiting() || (drawn && presenter.WholeWindowDue()))
            continue;
        WaitForEvents(held.Previous());
    }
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
            requests.AddPoint(x, y);
        }
        break;
    case SDL_TEXTINPUT:
        requests.AddText(event.text.text);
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
    if (key.fullscreen && event.key.repeat == 0) ToggleFullscreen();
    requests.AddKey(key, running);
}

void SdlBackend::ToggleFullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // With no window manager nothing may change but SDL's idea of the size.
    presenter.Resized();
}
