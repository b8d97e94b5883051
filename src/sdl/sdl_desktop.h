// What the desktop offers a window as it opens: whether the display shows
// windows at all, the scale that leaves the window room on it, and a
// session bus SDL may join without launching one.
#pragma once

// Keeps the D-Bus library from launching a session bus when there is none.
void KeepDbusFromLaunchingABus();

// False when SDL fell back on a driver that draws into memory only, unless
// that driver was asked for by name.
bool ShowsWindows();

// The whole factor to scale the screen by: the one asked for (1 to 8)
// unless the window would not fit on the desktop, and with 0 or anything
// else 2 where it fits, else 1.
int ChooseScale(int asked);
