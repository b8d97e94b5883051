// cos and sin of whole degrees, the only angles the turtle takes them of: a
// heading (0..359) and the marker's wings, 15 degrees either side of it.
// The values come from a table that tools/trigconv writes at build time with
// the build machine's C library, so the window and the page (whose C
// library rounds a few of them differently) walk the very same positions.
#pragma once

#include <cassert>

// Degrees to radians, as the turtle has always converted them.
inline constexpr double kDegreesPerRadian = 57.29577951;

inline constexpr int kMarkerHalfOpening = 15;
inline constexpr int kLowestTableDegree = -kMarkerHalfOpening;
inline constexpr int kHighestTableDegree = 359 + kMarkerHalfOpening;
inline constexpr int kTableDegrees = kHighestTableDegree - kLowestTableDegree + 1;

// cos and sin of (kLowestTableDegree + i) / kDegreesPerRadian (generated).
extern const double kWholeDegreeCos[kTableDegrees];
extern const double kWholeDegreeSin[kTableDegrees];

// cos(degrees / kDegreesPerRadian), for kLowestTableDegree..kHighestTableDegree.
inline double WholeDegreeCos(int degrees) {
    assert(degrees >= kLowestTableDegree && degrees <= kHighestTableDegree && "a heading, or one of its wings");
    return kWholeDegreeCos[degrees - kLowestTableDegree];
}

// sin(degrees / kDegreesPerRadian), for kLowestTableDegree..kHighestTableDegree.
inline double WholeDegreeSin(int degrees) {
    assert(degrees >= kLowestTableDegree && degrees <= kHighestTableDegree && "a heading, or one of its wings");
    return kWholeDegreeSin[degrees - kLowestTableDegree];
}
