// The text in the window's title bar: the program's name, the speed when it
// is not 0, and for a few seconds a message (a picture saved, a speed changed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct SDL_Window;

class TitleBar {
public:
    static constexpr char kName[] = "turtle";

    // The title without a message; while one shows, it comes back after it.
    void ShowSpeed(SDL_Window* window, int speed);
    void ShowMessage(SDL_Window* window, std::string_view text);
    // Puts the title without the message back once the message's time is up.
    void RestoreWhenDue(SDL_Window* window);
    // How long until the message's time is up, at least 1; -1 when none shows.
    int MillisecondsUntilDue() const;
    // The window is gone, and the message with it.
    void Forget() { messageUntil = 0; }

private:
    // When the title shows a message, the tick at which it goes back.
    uint64_t messageUntil = 0;
    std::string base = kName;
};
