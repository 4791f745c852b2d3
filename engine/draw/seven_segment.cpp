/*
 * Maps a character to a mask of lit segments, and a segment index to its rectangle in a unit cell.
 * The two lookups share one numbering: bit i of the mask belongs to segmentRect(i).
 */
#include "engine/draw/seven_segment.h"

namespace rd {

std::uint8_t segmentsFor(char c) {
    switch (c) {
        case '0': return 0b0111111;
        case '1': return 0b0000110;
        case '2': return 0b1011011;
        case '3': return 0b1001111;
        case '4': return 0b1100110;
        case '5': return 0b1101101;
        case '6': return 0b1111101;
        case '7': return 0b0000111;
        case '8': return 0b1111111;
        case '9': return 0b1101111;
        case '-': return 0b1000000;
        case 'E': return 0b1111001;
        // A character without a pattern, a space included, lights nothing, so padding comes out as
        // blank cells.
        default: return 0;
    }
}

SegmentRect segmentRect(int index) {
    constexpr float t = 0.12f;  // stroke
    constexpr float m = 0.08f;  // margin
    switch (index) {
        case 0: return {m + t, m, 1 - 2 * (m + t), t};                 // a
        // Half the cell less margin, top bar and half the middle bar: 0.5 - 0.08 - 0.18 = 0.24, so
        // this runs from 0.20 to 0.44, where the middle bar begins.
        case 1: return {1 - m - t, m + t, t, 0.5f - m - 1.5f * t};     // b
        case 2: return {1 - m - t, 0.5f + t / 2, t, 0.5f - m - 1.5f * t};  // c
        case 3: return {m + t, 1 - m - t, 1 - 2 * (m + t), t};         // d
        case 4: return {m, 0.5f + t / 2, t, 0.5f - m - 1.5f * t};      // e
        case 5: return {m, m + t, t, 0.5f - m - 1.5f * t};             // f
        default: return {m + t, 0.5f - t / 2, 1 - 2 * (m + t), t};     // g
    }
}

}  // namespace rd
