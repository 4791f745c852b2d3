// Keys of the settings store: the game's only persistent state.
#pragma once

#include <string_view>

namespace rd::keys {

inline constexpr std::string_view kScrollPos = "ScrollPos";               // int, default 0
inline constexpr std::string_view kAdConsent = "AdConsent";               // int: 1 consent, else 0
inline constexpr std::string_view kLastLaunch = "LastLaunch";             // text, a date-time
inline constexpr std::string_view kLastLaunchAdTime = "LastLaunchAdTime"; // int, seconds
inline constexpr std::string_view kDateHasPassed = "DateHasPassed";       // int, 1 once set

}  // namespace rd::keys
