// The page has no libpng: it saves pictures itself, from the canvas. These
// stand in for the PNG writer and reader, which nothing on the page calls
// but which the core's picture code refers to.
#include "platform/png_image.h"

bool WritePng(const Framebuffer&, const std::string&, int, std::string& error, int) {
    error = "pictures are saved by the page";
    return false;
}

bool WritePng(const Framebuffer&, std::FILE*, int, std::string& error, int) {
    error = "pictures are saved by the page";
    return false;
}

bool ReadPng(const std::string&, Framebuffer&, std::string& error) {
    error = "pictures are read by the page";
    return false;
}

bool ReadReferencePng(const std::string&, Framebuffer&, int&, std::string& error) {
    error = "pictures are read by the page";
    return false;
}
