// Pictures of the screen saved as PNG files: F12 at the prompt or while a
// line runs, and the batch renderer's output.
#pragma once

#include <string>

#include "platform/framebuffer.h"

// Writes the picture's top `rows` rows (all by default) under a temporary
// name in the same folder, puts it on the disk, then gives it its name,
// replacing a file of that name, which keeps its permissions; a failed write
// leaves nothing behind. A file the user may not write is not replaced. A
// symbolic link is followed and its target replaced; a device or a pipe at
// the path is written in place. False, with the reason in error, when it
// cannot be written.
bool SavePicture(const Framebuffer& screen, const std::string& path, int scale, std::string& error,
                 int rows = kScreenHeight);

// The same for a text (an SVG picture).
bool SaveText(const std::string& text, const std::string& path, std::string& error);

// Removes from a folder the temporary pictures (.turtle-picture.new-PID)
// that a program killed while writing left there; a running program's are
// left alone.
void RemoveLeftPictureTemporaries(const std::string& folder);

// Saves the picture in the current folder as turtle-0001.png, turtle-0002.png
// and so on, under the first name not yet taken, once it is whole and on the
// disk; an existing file is never replaced. Returns the name, or an empty text with the reason in error.
std::string SaveNumberedPicture(const Framebuffer& screen, std::string& error);

// Saves the screen as it is shown and tells the user in a notice, or in the
// window's title while a report is on screen, so that it stays readable. A
// failure to save is always a notice.
void SaveScreenPicture();

// True while the message area shows a report (an error or the break key),
// not a notice: from the report until the next one or a clear.
bool ReportOnScreen();

// The line editor's handler for cursor and function keys at the prompt.
void HandleExtendedKey(int scanCode);
