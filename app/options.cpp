/*
 * Turns command-line text into checked run settings and answers what a run asks of them: its
 * length, its seed, its device clock. readNumberOption() tests one text against that option's own
 * range and stores it only if it passes; checkRunOptions() then tests the settings together, since
 * the frame limit depends on the frame rate. Readings from `--now` and from the machine go through
 * the same day count, so both arrive as local wall-clock seconds with a separate offset from UTC.
 */
#include "app/options.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <random>
#include <system_error>

#include "ads/AdController2.h"
#include "engine/base/decimal.h"
#include "engine/core/engine.h"
#include "engine/base/quote.h"

namespace rd {

namespace {
// Reads exactly `n` characters at `pos` as a number. The digits are checked first because
// from_chars() would accept a leading '-' and would stop quietly at the first other character,
// reading "1-" as 1.
bool digits(const std::string& s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    for (std::size_t i = pos; i < pos + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return std::from_chars(s.data() + pos, s.data() + pos + n, out).ec == std::errc{};
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    // Years run from March here, which puts the leap day at the very end, so January and February
    // belong to the year before. 1970-01-01 becomes year 1969: era 4, year 369 of the era, day 306
    // of that year, day 135080 of the era, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    // Integer division rounds toward zero, so a negative year is shifted first to round down:
    // January of year 0 is -1 here and gives era -1, year 399.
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
    // The month was checked above, before it indexes the table. 2024-02-29 passes against 28 + 1;
    // 2023-02-29 fails against 28.
    if (d > monthDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return {};
    return daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

std::optional<DeviceClock> parseDeviceClock(const std::string& t) {
    constexpr std::size_t kDateTime = 19;  // YYYY-MM-DDTHH:MM:SS
    if (t.size() < kDateTime) return {};
    const auto local = parseLocalDateTime(t.substr(0, kDateTime));
    if (!local) return {};
    const std::string zone = t.substr(kDateTime);
    if (zone.empty() || zone == "Z") return DeviceClock{*local, 0};
    int h = 0, m = 0;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !digits(zone, 1, 2, h) ||
        !digits(zone, 4, 2, m) || m > 59)
        return {};
    const std::int64_t offset = h * 3600 + m * 60;
    // Limited before the sign is applied, so both directions share the bound: 14:00 is 50400 and
    // passes, 14:01 is 50460 and does not.
    if (offset > kMaxUtcOffset) return {};
    // The reading stays as written and is not shifted by the zone; "-05:30" only gives an offset
    // of -19800.
    return DeviceClock{*local, zone[0] == '-' ? -offset : offset};
}

DeviceClock machineClockNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::int64_t reading = daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                               static_cast<unsigned>(local.tm_mday)) * 86400 +
                                 local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return DeviceClock{reading, static_cast<std::int64_t>(local.tm_gmtoff)};
}

namespace {
/// A whole number taking up all of `text` (no sign for unsigned, no '+', no spaces).
template <class Int> bool readWhole(std::string_view text, Int& out) {
    const char* end = text.data() + text.size();
    // from_chars() stops at the first character it cannot use, so "60x" is caught by `ptr` falling
    // short of the end, and a number too large for `Int` by `ec`.
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

std::string maxSeconds() { return std::to_string(static_cast<long long>(kMaxRunSeconds)); }

std::string formatSeconds(double s) {
    char buf[32];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, s);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("?");
}
}  // namespace

// Each branch reads into a local and stores it only after the check, so a refused text leaves `o`
// as it was.
std::string readNumberOption(RunOptions& o, std::string_view option, std::string_view text) {
    const std::string got = ", got " + quote(text);
    if (option == "--fps") {
        int fps = 0;
        if (!readWhole(text, fps) || fps < 1 || fps > kMaxFps)
            return "--fps expects a whole number from 1 to " + std::to_string(kMaxFps) + got;
        o.fps = fps;
    } else if (option == "--seed") {
        std::uint64_t seed = 0;
        if (!readWhole(text, seed))
            return "--seed expects a whole number from 0 to " +
                   std::to_string(std::numeric_limits<std::uint64_t>::max()) + got;
        o.seed = seed;
    } else if (option == "--frames") {
        std::int64_t frames = 0;
        // No upper limit yet: it depends on the frame rate, which may not have been read;
        // checkRunOptions() applies it.
        if (!readWhole(text, frames) || frames < 0) return "--frames expects a whole number of frames, 0 or more" + got;
        o.frames = frames;
    } else if (option == "--seconds") {
        double seconds = 0.0;
        if (!parseDecimal(text, seconds, kGeneralDecimal) || seconds < 0.0 || seconds > kMaxRunSeconds)
            return "--seconds expects a number of seconds from 0 to " + maxSeconds() + got;
        o.seconds = seconds + 0.0;  // "-0" reads as -0.0
    } else if (option == "--vsync") {
        int n = 0;
        if (!readWhole(text, n) || n < 0 || n > Display::kMaxVSyncCount)
            return "--vsync expects a whole number of display refreshes per frame from 0 (off) to " +
                   std::to_string(Display::kMaxVSyncCount) + got;
        o.vsync = n;
    } else if (option == "--refresh") {
        int hz = 0;
        if (!readWhole(text, hz) || hz < 1 || hz > kMaxRefreshHz)
            return "--refresh expects a whole number of hertz from 1 to " + std::to_string(kMaxRefreshHz) + got;
        o.refresh = hz;
    } else {
        return "no numeric option " + quote(option);
    }
    return {};
}

std::string checkRunOptions(const RunOptions& o) {
    if (o.fps < 1 || o.fps > kMaxFps)
        return "--fps must be between 1 and " + std::to_string(kMaxFps) + ", got " + std::to_string(o.fps);
    if (o.frames) {
        // At 60 fps the limit is 10,000,000 * 60 = 600,000,000 frames. The rate was checked above,
        // so the product stays far inside 64 bits.
        const auto most = static_cast<std::int64_t>(kMaxRunSeconds) * o.fps;
        if (*o.frames < 0 || *o.frames > most)
            return "--frames must be from 0 to " + std::to_string(most) + " (" + maxSeconds() +
                   " s at " + std::to_string(o.fps) + " fps), got " + std::to_string(*o.frames);
    }
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (o.seconds && !(*o.seconds >= 0.0 && *o.seconds <= kMaxRunSeconds))
        return "--seconds must be from 0 to " + maxSeconds() + ", got " + formatSeconds(*o.seconds);
    return {};
}

bool runLengthReached(const RunOptions& o, std::int64_t framesRun, std::int64_t realNs) {
    // With both lengths given, the frame count decides and the seconds are not looked at. Zero
    // frames ends the run before its first frame, whereas zero seconds still lets one frame run.
    if (o.frames) return framesRun >= *o.frames;
    // The frame that reaches S runs (as headless, where the frame at S is the last); compared
    // in nanoseconds, which checkRunOptions() keeps far inside the range.
    if (o.seconds) return framesRun > 0 && realNs >= std::llround(*o.seconds * 1e9);
    return false;
}

bool storedFileRefused(Engine& engine) {
    return !engine.settings().refusal().empty() || !engine.consent().refusal().empty() ||
           !engine.ratePrompt().refusal().empty();
}

std::uint64_t runSeed(const RunOptions& options) {
    if (options.seed) return *options.seed;
    if (options.headless) return 1;
    // The one place randomness enters from outside the seeded service: the window's game starts
    // from a seed of its own, which its recording writes down for the replay.
    std::random_device device;
    const std::uint64_t drawn = std::uint64_t{device()} << 32 | device();
    // The clock is mixed in because std::random_device may repeat the same numbers on each start
    // on some platforms.
    return drawn ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

EngineOptions engineOptionsFor(const RunOptions& options) {
    EngineOptions eo;
    eo.contentDir = options.content;
    // This does not go through runSeed(): a window run without --seed gets 1 here, not a fresh
    // draw.
    eo.seed = options.seed.value_or(1);
    eo.settingsFile = options.settings.empty() ? Settings::defaultFile() : options.settings;
    return eo;
}

std::optional<DeviceClock> deviceClockFor(const RunOptions& options, std::string& error) {
    if (options.now.empty()) return machineClockNow();
    auto parsed = parseDeviceClock(options.now);
    if (!parsed)
        error = "--now expects YYYY-MM-DDTHH:MM:SS, optionally followed by Z or an offset from UTC of at most "
                "14:00 (+09:00, -05:30), got " +
                quote(options.now);
    return parsed;
}

std::optional<AdBehaviour> adBehaviourFor(const RunOptions& options, std::string& error) {
    return parseAdBehaviour(options.ads, error, AdController2::unitNames());
}

}  // namespace rd
