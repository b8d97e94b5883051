// Pictures and texts written to a file whole or not at all: the PNG of a
// screen (F12's pictures and turtle-render's), and a text such as an SVG
// picture or a GIF's bytes.
#pragma once

#include <functional>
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

// Saves the picture in the current folder under the first of the names
// nameOf(1), nameOf(2) ... nameOf(count) that no file has yet, once it is
// whole and on the disk; an existing file is never replaced. Returns the
// name, or an empty text with the reason in error (empty when every name
// was taken).
using PictureName = std::function<std::string(int number)>;
std::string SavePictureAsNew(const Framebuffer& screen, const PictureName& nameOf, int count, std::string& error);
