// Clock helpers of the launch screens: the stored "LastLaunch" text and the seconds count that
// the variants keep under "LastLaunchAdTime".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rd {

/// Local wall-clock seconds since 1970 of 3 August 2023, 00:00 and of 4 July 2023, 00:00.
inline constexpr std::int64_t kLaunchAdStartDate = std::int64_t{19572} * 86400;
inline constexpr std::int64_t kDateCheckerDate = std::int64_t{19542} * 86400;

/// "YYYY-MM-DDTHH:MM:SS" (ISO 8601 local time, whole seconds) for a local wall-clock reading.
/// The same text on every device, whatever its language settings.
std::string formatLocalMoment(std::int64_t localSeconds);
/// The reading back of formatLocalMoment; nothing for any other text.
std::optional<std::int64_t> parseLocalMoment(std::string_view text);

/// Whole seconds from 1 January 1970, 08:00:00 UTC to `utcSeconds` (rounded down), kept in the
/// 32-bit range. The epoch is eight hours after the usual one: stored values depend on it.
int secondsSinceLaunchEpoch(double utcSeconds);

}  // namespace rd
