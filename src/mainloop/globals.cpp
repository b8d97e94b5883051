/*
 * Holds the live Globals; a reset replaces the whole object, carrying over only the back end
 * pointer, so earlier references into it dangle.
 */
#include "mainloop/globals.h"

#include <memory>

#include "platform/graphics.h"

namespace globals_detail {
std::unique_ptr<Globals> live = std::make_unique<Globals>();
}

using globals_detail::live;

void ResetGlobals() {
    Backend* backend = live->backend;
    live = std::make_unique<Globals>();
    live->backend = backend;
    live->ErrorContext.reserve(255);
    live->run.CurrentLine.reserve(255);
}

Framebuffer& ActiveScreen() { return live->screen; }
