// What the back end asks of the X server directly, where SDL's answer is
// not the one it needs.
#pragma once

struct SDL_Window;

// The window's size as the X server has it, which is not always the size
// SDL last asked for or reported: with no window manager a request for full
// screen changes SDL's idea of the size but not the window. False where it
// cannot be asked for (not on X11).
bool ServerWindowSize(SDL_Window* window, int& width, int& height);

// The file descriptor of the X connection the window's events come on, or
// -1 when the window is not on X11.
int EventConnection(SDL_Window* window);
