#include "state/segment_record.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kFirstSlots = 1024;

// Drawn ends lie within -1..641 (a real just inside the area rounds to its
// border), so each takes 12 bits after an offset, and the top bit keeps a
// key from ever being 0.
uint64_t KeyOf(int x0, int y0, int x1, int y1) {
    if (std::pair(x0, y0) > std::pair(x1, y1)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const auto field = [](int value) { return static_cast<uint64_t>(value + 1) & 0xFFF; };
    return 1ULL << 63 | field(x0) << 36 | field(y0) << 24 | field(x1) << 12 | field(y1);
}

size_t SlotOf(uint64_t key, size_t mask) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> 20) & mask; }

// Places the key in its slot, or finds it there. True when it is new.
bool Insert(std::vector<uint64_t>& slots, uint64_t key) {
    const size_t mask = slots.size() - 1;
    for (size_t slot = SlotOf(key, mask);; slot = (slot + 1) & mask) {
        if (slots[slot] == key) return false;
        if (slots[slot] == 0) {
            slots[slot] = key;
            return true;
        }
    }
}

// Keeps the table at most half full, so that a search stays short.
void MakeRoom(SegmentRecord& record) {
    if (record.slots.empty()) record.slots.assign(kFirstSlots, 0);
    if ((record.segments.size() + 1) * 2 <= record.slots.size()) return;
    std::vector<uint64_t> larger(record.slots.size() * 2, 0);
    for (const uint64_t key : record.slots)
        if (key != 0) Insert(larger, key);
    record.slots = std::move(larger);
}

}  // namespace

void RecordSegment(SegmentRecord& record, int x0, int y0, int x1, int y1) {
    ++record.drawn;
    if (!record.keepLines || record.overflowed) return;
    MakeRoom(record);
    if (!Insert(record.slots, KeyOf(x0, y0, x1, y1))) return;
    if (record.segments.size() == kMostRecordedSegments) {
        record.overflowed = true;
        return;
    }
    record.segments.push_back({static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1),
                               static_cast<int16_t>(y1)});
}

void ForgetSegments(SegmentRecord& record) {
    record.segments.clear();
    record.overflowed = false;
    std::fill(record.slots.begin(), record.slots.end(), 0);
}
