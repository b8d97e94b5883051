// F12's pictures: the screen as shown, saved at the prompt or while a line
// runs as the next of turtle-0001.png, turtle-0002.png ... in the current
// folder.
#pragma once

#include <string>

#include "platform/framebuffer.h"

// Saves the picture in the current folder as turtle-0001.png, turtle-0002.png
// and so on, under the first name not yet taken, once it is whole and on the
// disk; an existing file is never replaced. Returns the name, or an empty text with the reason in error.
std::string SaveNumberedPicture(const Framebuffer& screen, std::string& error);

// Saves the screen as it is shown and tells the user in a notice, or in the
// window's title while a report is on screen, so that it stays readable. A
// failure to save is always a notice.
void SaveScreenPicture();
