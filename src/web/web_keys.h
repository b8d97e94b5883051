// The page's keyboard events as the key codes a PC keyboard gives, the same
// codes the window back end queues for the same keys.
#pragma once

#include <string_view>
#include <vector>

struct WebKey {
    std::vector<int> codes;  // what the key types, if anything
    bool breakKey = false;   // Pause, Ctrl+Break: stops a run, nothing at the prompt
    bool controlC = false;   // Ctrl+C: stops a run, code 3 at the prompt
};

// key is the browser's KeyboardEvent.key ("a", "é", "Enter", "ArrowUp",
// "F5" ...); ctrl and alt are its modifier flags.
WebKey ConvertWebKey(std::string_view key, bool ctrl, bool alt);
