/*
 * Converts wall-clock seconds to calendar text and back, and narrows a UTC reading to a 32-bit
 * count. Both text directions pass through a day number counted from 1 January 1970, with the two
 * calendar helpers undoing each other. It is plain arithmetic with no time zone lookup and no
 * shared state, so callers must pass seconds already shifted to local time.
 */
#include "launch/LaunchClock.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace rd {

namespace {

// Years run from March here, which puts the leap day last and lets one formula cover the month
// lengths. For 3 August 2023: era 5, yoe 23, doy 155, doe 8555, so 730485 + 8555 - 719468 = 19572.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    // Integer division truncates towards zero; the shift makes negative years round down, keeping
    // yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t y;
    unsigned m, d;
};

// Undoes daysFromCivil: 19572 gives doe 8555, yoe 23, doy 155 and mp 5, hence month 8, day 3.
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    // from_chars would accept a leading minus, so the characters are tested first. The caller must
    // ensure that pos + n lies within s.
    for (std::size_t i = pos; i < pos + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return std::from_chars(s.data() + pos, s.data() + pos + n, out).ec == std::errc{};
}

}  // namespace

std::string formatLocalMoment(std::int64_t localSeconds) {
    std::int64_t days = localSeconds / 86400;
    std::int64_t rest = localSeconds % 86400;
    // Moments before 1970 leave a negative remainder: -1 becomes day -1 with rest 86399, which
    // prints as 1969-12-31T23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const Civil c = civilFromDays(days);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(c.y), c.m, c.d,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buf;
}

std::optional<std::int64_t> parseLocalMoment(std::string_view t) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length test must come first, since the indexing after it relies on 19 characters.
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return {};
    if (!digits(t, 0, 4, y) || !digits(t, 5, 2, mo) || !digits(t, 8, 2, d) || !digits(t, 11, 2, h) ||
        !digits(t, 14, 2, mi) || !digits(t, 17, 2, s))
        return {};
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return {};
    // The month was range-checked above, so the table index is valid; 29 February passes in 2024
    // but not in 2023.
    if (d > kMonthDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return {};
    return daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

int secondsSinceLaunchEpoch(double utcSeconds) {
    constexpr double kEpoch = 8 * 3600;
    const double s = std::floor(utcSeconds - kEpoch);
    // The negated comparison also catches NaN, which would otherwise reach the cast, where the
    // result is undefined.
    if (!(s > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (s > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(s);
}

}  // namespace rd
