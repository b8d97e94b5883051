// Golden screens: the whole 640 x 480 screen compared pixel for pixel with a
// PNG in tests/golden. On a mismatch the actual picture and a difference
// picture (changed pixels white, the rest black) are written beside it.
// TURTLE_UPDATE_GOLDENS=1 rewrites the goldens on purpose; review them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/framebuffer.h"
#include "platform/png_image.h"

inline std::string GoldenPath(const std::string& name) { return std::string(TURTLE_GOLDEN_DIR) + "/" + name + ".png"; }

inline ::testing::AssertionResult MatchesGolden(const Framebuffer& actual, const std::string& name) {
    const std::string path = GoldenPath(name);
    std::string error;
    const char* update = std::getenv("TURTLE_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        if (!WritePng(actual, path, 1, error)) return ::testing::AssertionFailure() << path << ": " << error;
        return ::testing::AssertionSuccess();
    }
    Framebuffer expected;
    if (!ReadPng(path, expected, error))
        return ::testing::AssertionFailure() << path << ": " << error
                                             << " (TURTLE_UPDATE_GOLDENS=1 writes it)";
    Framebuffer difference;
    int differing = 0;
    for (size_t i = 0; i < expected.pixels.size(); ++i) {
        if (expected.pixels[i] == actual.pixels[i]) continue;
        ++differing;
        difference.pixels[i] = kWhite;
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    const std::string stem = std::string(TURTLE_GOLDEN_DIR) + "/" + name;
    WritePng(actual, stem + ".actual.png", 1, error);
    WritePng(difference, stem + ".diff.png", 1, error);
    return ::testing::AssertionFailure() << differing << " pixels differ from " << path << "; see " << stem
                                         << ".actual.png and " << stem << ".diff.png";
}
