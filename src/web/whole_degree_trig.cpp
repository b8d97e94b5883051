// cos and sin for the page, as the native program gets them. The turtle
// takes them of whole degrees only (the heading table, the marker's
// strokes); for those the build machine's values, written at build time by
// web/trigconv.cpp, are returned, since the page's C library rounds a few
// of them one unit in the last place differently. Every other argument goes
// to the C library. The linker sends the program's calls here (--wrap).
#include <cmath>

#include "turtle/motion.h"

extern const double kWholeDegreeCos[1441];
extern const double kWholeDegreeSin[1441];

extern "C" double __real_cos(double angle);
extern "C" double __real_sin(double angle);

namespace {

constexpr int kLowestDegree = -720;
constexpr int kHighestDegree = 720;

// The index of the table entry for an angle that is exactly some whole
// number of degrees divided by kDegreesPerRadian, or -1.
int WholeDegreeIndex(double angle) {
    const double degrees = angle * kDegreesPerRadian;
    if (!(degrees > kLowestDegree - 1 && degrees < kHighestDegree + 1)) return -1;
    const int whole = static_cast<int>(std::nearbyint(degrees));
    if (whole < kLowestDegree || whole > kHighestDegree || whole / kDegreesPerRadian != angle) return -1;
    return whole - kLowestDegree;
}

}  // namespace

extern "C" double __wrap_cos(double angle) {
    const int index = WholeDegreeIndex(angle);
    return index >= 0 ? kWholeDegreeCos[index] : __real_cos(angle);
}

extern "C" double __wrap_sin(double angle) {
    const int index = WholeDegreeIndex(angle);
    return index >= 0 ? kWholeDegreeSin[index] : __real_sin(angle);
}
