// The program as people run it: the core in an SDL window.
#include "mainloop/main_loop.h"
#include "sdl/sdl_backend.h"

int main() {
    SdlBackend backend;
    return RunProgram(backend);
}
