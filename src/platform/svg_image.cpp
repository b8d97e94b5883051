#include "platform/svg_image.h"

#include <cstddef>

#include "platform/framebuffer.h"

namespace {

// The drawing area is rows 0 to 400 of the screen.
constexpr int kAreaRows = 401;

std::string Point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// The lines' group: a whole coordinate shifted half a unit onto the middle
// of its pixel, as on the screen, so that a horizontal or vertical line one
// unit wide covers one row or column of pixels.
std::string LinesGroup(const char* colour) {
    return std::string("<g fill=\"none\" stroke=\"") + colour +
           "\" stroke-width=\"1\" stroke-linejoin=\"round\" stroke-linecap=\"round\" "
           "transform=\"translate(0.5 0.5)\">\n";
}

std::string Header(SvgLook look) {
    const std::string width = std::to_string(kScreenWidth);
    const std::string height = std::to_string(kAreaRows);
    // A view box in whole units from 0: some renderers (ImageMagick's own)
    // place a view box with a fractional origin wrongly.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + width +
                       "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height + "\"";
    if (look == SvgLook::Paper) {
        // The page stays white for a viewer that would show it dark; a plotter
        // or a cutter ignores it, as it is no shape to draw.
        return text + " style=\"background:white\">\n" + LinesGroup("black");
    }
    // The screen: black behind everything, the double frame, white lines.
    text += ">\n<rect x=\"0\" y=\"0\" width=\"" + width + "\" height=\"" + height + "\" fill=\"black\"/>\n";
    text += LinesGroup("white");
    text += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(kScreenWidth - 1) + "\" height=\"" +
            std::to_string(kAreaRows - 1) + "\"/>\n";
    text += "<rect x=\"1\" y=\"1\" width=\"" + std::to_string(kScreenWidth - 3) + "\" height=\"" +
            std::to_string(kAreaRows - 3) + "\"/>\n";
    return text;
}

}  // namespace

std::string SvgDrawing(std::span<const Segment> segments, SvgLook look) {
    std::string text = Header(look);
    const Segment* before = nullptr;
    for (const Segment& segment : segments) {
        const bool joined = before && before->x1 == segment.x0 && before->y1 == segment.y0;
        if (!joined) {
            if (before) text += "\"/>\n";
            text += "<polyline points=\"" + Point(segment.x0, segment.y0);
        }
        text += " " + Point(segment.x1, segment.y1);
        before = &segment;
    }
    if (before) text += "\"/>\n";
    return text + "</g>\n</svg>\n";
}
