// SDL's keyboard events as the key codes a PC keyboard gives, the same codes
// the page's back end queues for the same keys. Needs SDL's key names only,
// no window.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <string_view>
#include <vector>

struct SdlKey {
    std::vector<int> codes;   // what the key types at the prompt, if anything
    bool breakKey = false;    // Pause, Cancel: stops a run, nothing at the prompt
    bool controlC = false;    // Ctrl+C: stops a run, code 3 at the prompt
    bool picture = false;     // F12: while a run goes on, a picture of the screen
    bool fullscreen = false;  // Alt+Enter: full screen on or off, types nothing
    // The letter of a Ctrl+letter, whose text event must not type it too.
    char controlLetter = 0;
};

// A key press: key is SDL's key code, mods its modifier flags (KMOD_...).
SdlKey ConvertSdlKey(SDL_Keycode key, uint16_t mods);

// The codes a text event types; controlLetter is that of the key press just
// before it, whose letter some systems send as text as well.
std::vector<int> ConvertSdlText(std::string_view text, char controlLetter);
