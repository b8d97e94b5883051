// The line editor redraws only the cells a key changed; at every key wait the
// input row must be exactly what echoing the whole line draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainloop/line_editor.h"
#include "recording_backend.h"
#include "test_support.h"
#include "platform/key_codes.h"

namespace {

class LineEditorEchoTest : public TurtleTest {};

// The input row as EchoInput draws it for this text, on the given screen.
Framebuffer Echoed(Framebuffer screen, const std::string& text) {
    std::swap(G().screen, screen);
    EchoInput(text);
    std::swap(G().screen, screen);
    return screen;
}

bool SameInputRow(const Framebuffer& a, const Framebuffer& b) {
    for (int y = layout::kInputY; y <= layout::kInputBottom; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

TEST_F(LineEditorEchoTest, EveryKeyLeavesTheRowAsAWholeEcho) {
    struct Case {
        const char* name;
        std::vector<int> keys;
    };
    std::vector<int> longLine(300, 'w');
    longLine.insert(longLine.end(), {kBackspace, kBackspace, 'x', kBackspace});
    const Case cases[] = {
        {"typing and backspace",
         {'f', 'o', 'r', kBackspace, kBackspace, kBackspace, kBackspace, 'a', 'b', 'c', kBackspace, 'z'}},
        {"backspace on an empty line", {kBackspace, kBackspace, 'q'}},
        {"extended keys type nothing", {'a', kExtendedKey, kScanLeft, 'b', kExtendedKey, kScanF1, 'c'}},
        {"two lines", {'r', 'i', 'g', 'h', 't', ' ', '1', kEnter, 'l', 'e', kBackspace, '2', kEnter, 'x'}},
        {"past the end of the row and the line", longLine},
        // Up to a long line from a short one, down to an empty one, up
        // again past the oldest, then back to a shorter line.
        {"history",
         {'f', 'o', 'r', 'w', 'a', 'r', 'd', ' ', '1', '0', kEnter, 'u', 'p', kEnter, 'a',
          kExtendedKey, kScanUp, kExtendedKey, kScanUp, kExtendedKey, kScanUp, kExtendedKey, kScanDown, kBackspace,
          kExtendedKey, kScanDown, kExtendedKey, kScanDown, kExtendedKey, kScanUp, 'x'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFresh();
        RecordingBackend recorder;
        for (int key : c.keys) recorder.PressKey(key);
        G().backend = &recorder;
        do {
            ReadCommandLine();
        } while (!G().run.QuitRequested);
        // The line before each key, as the editor's rules make it: Up and
        // Down walk the lines entered, from the newest.
        std::vector<std::string> lines, entered;
        std::string line;
        size_t chosen = 0;
        bool scanCodeNext = false;
        for (int key : c.keys) {
            lines.push_back(line);
            if (scanCodeNext) {
                scanCodeNext = false;
                if (key == kScanUp && chosen > 0) line = entered[--chosen];
                if (key == kScanDown && chosen < entered.size())
                    line = ++chosen == entered.size() ? std::string() : entered[chosen];
            } else if (key == kExtendedKey) {
                scanCodeNext = true;
            } else if (key == kBackspace && !line.empty()) {
                line.pop_back();
            } else if (key == kEnter) {
                if (!line.empty() && (entered.empty() || entered.back() != line)) entered.push_back(line);
                chosen = entered.size();
                line.clear();
            } else if (key >= 32 && line.size() < 255) {
                line.push_back(static_cast<char>(key));
            }
        }
        lines.push_back(line);
        ASSERT_EQ(recorder.shown.size(), lines.size());
        for (size_t wait = 0; wait < lines.size(); ++wait) {
            SCOPED_TRACE(wait);
            EXPECT_TRUE(SameInputRow(recorder.shown[wait].screen, Echoed(recorder.shown[wait].screen, lines[wait])));
        }
    }
}

}  // namespace
