// Pictures of the screen as 16-colour indexed PNG files, through libpng.
#pragma once

#include <cstdio>
#include <string>

#include "platform/framebuffer.h"

// The rows of a picture of the drawing area alone (rows 0 to 400).
inline constexpr int kDrawingAreaRows = 401;

// Writes the screen's top `rows` rows (all of them by default), each pixel
// enlarged to scale x scale. False, with the reason in error, when the file
// cannot be written.
bool WritePng(const Framebuffer& screen, const std::string& path, int scale, std::string& error,
              int rows = kScreenHeight);
// The same into an open stream, which is flushed but left open.
bool WritePng(const Framebuffer& screen, std::FILE* file, int scale, std::string& error, int rows = kScreenHeight);

// Reads a picture written by WritePng (scale 1) back into palette indices.
bool ReadPng(const std::string& path, Framebuffer& screen, std::string& error);

// Reads a picture to compare with: 640 pixels wide and 480 rows (the screen)
// or 401 (the drawing area), in colours of the 16-colour palette, from any
// kind of PNG. Its rows go to the top of screen, their number to rows. False,
// with what is wrong with the file in error.
bool ReadReferencePng(const std::string& path, Framebuffer& screen, int& rows, std::string& error);
