// Seven-segment digits as rectangles, so the read-out looks like the real counter and tests can
// check which segments light.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rd {

/// Segments a..g, bit 0 = a (top), then clockwise b, c, d (bottom), e, f, and g (middle).
std::uint8_t segmentsFor(char c);

struct SegmentRect {
    float x, y, w, h;  // in parts of the digit cell, from its top left
};

/// The rectangle of segment `index` (0 = a ... 6 = g) within a digit cell.
SegmentRect segmentRect(int index);

}  // namespace rd
