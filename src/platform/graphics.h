// Drawing operations on the active screen. Every operation clips to the
// 640 x 480 screen, so callers may pass coordinates just past its edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/framebuffer.h"

// The screen the operations draw on; the run state points it at its own.
namespace graphics_detail {
extern Framebuffer* active;
}
inline Framebuffer& ActiveScreen() { return *graphics_detail::active; }
void SetActiveScreen(Framebuffer& screen);

void ClearScreen();
void SetDrawColor(int color);
void SetSolidFill(int color);
void FillBar(int x1, int y1, int x2, int y2);
void DrawRectangle(int x1, int y1, int x2, int y2);
void DrawLine(int x1, int y1, int x2, int y2);
// The pixels DrawLine sets for this line, from (x1, y1) to (x2, y2).
struct LinePixel {
    int x, y;
};
std::vector<LinePixel> LinePixels(int x1, int y1, int x2, int y2);
void DrawText(int x, int y, std::string_view text);
void SetDefaultText();
int TextWidth(std::string_view text);

// A saved image is a 4-byte header (width and height, little-endian 16-bit)
// followed by the rows, two pixels a byte (the layout is in graphics.cpp).
size_t ImageSize(int x1, int y1, int x2, int y2);
void SaveImage(int x1, int y1, int x2, int y2, std::span<uint8_t> buffer);
void RestoreImage(int x, int y, std::span<const uint8_t> buffer);
