#pragma once

#include <cstddef>

// The marker's background buffer holds one saved 31 x 31 box.
inline constexpr size_t kMarkerBufferSize = 1000;

void DrawMarker();
void EraseMarker();
