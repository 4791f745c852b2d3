// The game's one type scale: every text on every screen (menus, weapon screens, overlays, the ad
// card, the window's comfort page) is drawn at the size of its role, and never smaller. A text
// too wide for its place is wrapped or shortened by whoever lays it out, not shrunk.
//
// Sizes follow the window: a unit of the shorter of its height and 1.25 times its width, so a
// portrait window (450x800) and a landscape one (1280x720) of about the same height show text of
// about the same size, and a window turned on its side (800x450) keeps its text readable.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace rd {

/// What a text is on the type scale.
enum class TextRole : std::uint8_t {
    Title,    // a screen's title, a card's headline
    Button,   // a button's, a toggle's and a weapon tile's name
    Body,     // running text: a weapon's facts, help, notices, a card's small print
    ReadOut,  // the small labels beside a weapon screen's read-outs, the frame stats
    Display,  // a numeral to read across the room: the nuke's countdown
};
inline constexpr std::uint8_t kTextRoleCount = 5;

/// The unit the scale is in, in pixels: layouts that must keep their proportions to the text
/// (a menu's tiles) measure in it too.
inline float typeUnit(int width, int height) {
    return std::min(static_cast<float>(height), 1.25f * static_cast<float>(width));
}

/// The pixel height of a text of `role` in a window of `width` x `height`.
inline int textPixels(TextRole role, int width, int height) {
    // Part of the unit, and the least size any window gets.
    static constexpr float kPart[kTextRoleCount] = {0.052f, 0.036f, 0.029f, 0.025f, 0.12f};
    static constexpr int kLeast[kTextRoleCount] = {18, 13, 11, 10, 40};
    const auto i =
        static_cast<std::size_t>(role) < kTextRoleCount ? static_cast<std::size_t>(role) : 2u;
    return std::max(kLeast[i], static_cast<int>(std::lround(typeUnit(width, height) * kPart[i])));
}

}  // namespace rd
