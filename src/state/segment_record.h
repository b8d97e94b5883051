// The lines a run has drawn, kept for an SVG picture: each different line
// once, in the order first drawn, and forgotten by clear. Only a run that
// asks for it keeps them; otherwise a drawn line costs one test of a flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/svg_image.h"

struct SegmentRecord {
    bool recording = false;
    bool keepLines = true;          // false: only count them
    uint64_t drawn = 0;             // every line drawn while recording, repeats and cleared ones too
    std::vector<Segment> segments;  // the different lines on the screen now, first drawn first
    bool overflowed = false;        // more different lines than kMostRecordedSegments
    // Open addressing over the lines' keys (both ends, the smaller first);
    // 0 marks a free slot.
    std::vector<uint64_t> slots;
};

// An SVG of more lines than this would be tens of megabytes; a run that
// draws more different lines is told so rather than kept in memory.
inline constexpr size_t kMostRecordedSegments = 2000000;

// Notes a line drawn from (x0, y0) to (x1, y1), unless the same line (from
// either end) is already on the screen.
void RecordSegment(SegmentRecord& record, int x0, int y0, int x1, int y1);

// The screen was wiped: no line on it is kept any longer.
void ForgetSegments(SegmentRecord& record);
