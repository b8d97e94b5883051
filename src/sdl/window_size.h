// The window's size as the display server has it, which is not always the
// size SDL last asked for or reported: with no window manager a request for
// full screen changes SDL's idea of the size but not the window.
#pragma once

struct SDL_Window;

// The size in pixels; false where it cannot be asked for (not on X11).
bool ServerWindowSize(SDL_Window* window, int& width, int& height);
