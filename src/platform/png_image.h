// Pictures of the screen as 16-colour indexed PNG files, through libpng.
#pragma once

#include <cstdio>
#include <string>

#include "platform/framebuffer.h"

// Writes the screen, each pixel enlarged to scale x scale. False, with the
// reason in error, when the file cannot be written.
bool WritePng(const Framebuffer& screen, const std::string& path, int scale, std::string& error);
// The same into an open stream, which is flushed but left open.
bool WritePng(const Framebuffer& screen, std::FILE* file, int scale, std::string& error);

// Reads a picture written by WritePng (scale 1) back into palette indices.
bool ReadPng(const std::string& path, Framebuffer& screen, std::string& error);
