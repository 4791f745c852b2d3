// Which haptic pulse each kind of moment gets.
#pragma once

#include "platform/haptics.h"

namespace rd::pulses {

inline constexpr HapticKind kNavigation = HapticKind::Selection;  // hub load, grid tap, pistol back
inline constexpr HapticKind kButton = HapticKind::Success;        // button feedback
inline constexpr HapticKind kShot = HapticKind::MediumImpact;     // rifle, pistol, minigun, flames
inline constexpr HapticKind kBlast = HapticKind::HeavyImpact;     // rockets, the nuke button

}  // namespace rd::pulses
