// A back end with no window: keys come from a queue, nothing is shown, and
// running out of keys ends the run as closing the window would.
#pragma once

#include <deque>
#include <string_view>

#include "platform/backend.h"
#include "platform/key_codes.h"

class HeadlessBackend : public Backend {
public:
    int Open() override { return openResult; }
    std::string ErrorText(int) override { return "Graphics hardware not detected"; }
    void Close() override {}
    int WaitKey(const Framebuffer& screen) override;
    bool KeyWaiting() override;
    RunSignal Poll(const Framebuffer& screen, bool present) override;
    uint64_t CommandLimit() const override { return commandLimit; }

    void Type(std::string_view text);        // each byte as its key code
    void TypeLine(std::string_view line) {   // the text and Enter
        Type(line);
        keys.push_back(kEnter);
    }
    void PressKey(int code) { keys.push_back(code); }

    std::deque<int> keys;
    int openResult = 0;
    int presents = 0;
    uint64_t commandLimit = 0;
};
