// What the window's events leave for the program to take: the keys typed
// for the prompt, the pixels clicked, and what the keys ask of a run while
// one goes on (stop, a picture, the speed or stepping keys), with the saves
// of a watched script. No window: the back end hands the events in.
#pragma once

#include <deque>
#include <utility>

#include "platform/backend.h"
#include "sdl/sdl_keys.h"

class WindowRequests {
public:
    // While commands run, Ctrl+C and Pause stop the run and are not queued,
    // F12 asks for a picture, and F8, F10, PageUp and PageDown ask the run
    // at once; at the prompt Ctrl+C is code 3, Pause nothing and F12 its
    // key codes. Alt+Enter types nothing either way.
    void AddKey(const SdlKey& key, bool running);
    // A text event, which skips the letter of a Ctrl+letter just pressed.
    void AddText(const char* text);
    // A pixel of the screen clicked at the prompt, queued as a kPointKey.
    void AddPoint(int x, int y);
    void AddScriptSave() { scriptSaved = true; }

    // The prompt takes over from a run: a break is dropped, a speed key or
    // F12 that came as the line ended becomes its keys at the prompt, and F8
    // and F10 wait for the next run.
    void EnterPrompt();
    bool KeysWaiting() const { return !keys.empty(); }
    bool TakeKey(int& code);
    bool TakePoint(int& x, int& y);

    bool ScriptSaved() const { return scriptSaved; }
    bool TakeScriptSave();
    bool BreakWaiting() const { return breakKey; }
    // Whether a run has something to take: a save, a break, F12 or a key
    // that watches it.
    bool RunSignalWaiting() const { return scriptSaved || breakKey || picture || !watching.empty(); }
    // What the run is asked, the save first; None for nothing.
    RunSignal TakeRunSignal();

private:
    std::deque<int> keys;
    bool breakKey = false;  // the run is to stop
    bool picture = false;   // F12 while a run goes on
    std::deque<RunSignal> watching;  // F8, F10, PageUp, PageDown while a run goes on
    // The letter of the last Ctrl+letter, so its text event is not typed too.
    char controlLetter = 0;
    bool scriptSaved = false;  // the watched script was saved since it last ran
    std::deque<std::pair<int, int>> points;  // the screen's pixels clicked, each a kPointKey in keys
};
