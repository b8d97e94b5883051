// xwd2png window.xwd screen.png [scale]
// Turns a dump of the turtle window (xwd -id <window> -out window.xwd) into
// the 640 x 480 screen it shows, as an indexed PNG like the golden screens.
#include <cstdio>
#include <string>

#include "platform/png_image.h"
#include "xwd_reader.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s window.xwd screen.png [scale]\n", argv[0]);
        return 2;
    }
    const int outputScale = argc == 4 ? std::atoi(argv[3]) : 1;
    if (outputScale < 1 || outputScale > 8) {
        std::fprintf(stderr, "the scale must be 1 to 8\n");
        return 2;
    }
    Framebuffer screen;
    int windowScale = 0;
    std::string error;
    if (!ReadWindowScreen(argv[1], screen, windowScale, error) || !WritePng(screen, argv[2], outputScale, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("the window showed the screen at %dx\n", windowScale);
    return 0;
}
