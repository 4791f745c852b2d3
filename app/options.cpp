#include "app/options.h"

#include <charconv>
#include <chrono>
#include <ctime>

#include "ads/AdController2.h"
#include "engine/engine.h"

namespace rd {

namespace {
bool digits(const std::string& s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    for (std::size_t i = pos; i < pos + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return std::from_chars(s.data() + pos, s.data() + pos + n, out).ec == std::errc{};
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
}  // namespace

std::optional<std::int64_t> parseLocalDateTime(const std::string& t) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return {};
    if (!digits(t, 0, 4, y) || !digits(t, 5, 2, mo) || !digits(t, 8, 2, d) || !digits(t, 11, 2, h) ||
        !digits(t, 14, 2, mi) || !digits(t, 17, 2, s))
        return {};
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return {};
    if (d > monthDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return {};
    return daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

std::int64_t localClockNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                         static_cast<unsigned>(local.tm_mday)) * 86400 +
           local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

EngineOptions engineOptionsFor(const RunOptions& options) {
    EngineOptions eo;
    eo.contentDir = options.content;
    eo.seed = options.seed;
    eo.settingsFile = options.settings.empty() ? Settings::defaultFile() : options.settings;
    return eo;
}

std::optional<std::int64_t> localClockStartFor(const RunOptions& options, std::string& error) {
    if (options.now.empty()) return localClockNow();
    auto parsed = parseLocalDateTime(options.now);
    if (!parsed) error = "--now expects YYYY-MM-DDTHH:MM:SS, got \"" + options.now + "\"";
    return parsed;
}

std::optional<AdBehaviour> adBehaviourFor(const RunOptions& options, std::string& error) {
    return parseAdBehaviour(options.ads, error, AdController2::unitNames());
}

}  // namespace rd
