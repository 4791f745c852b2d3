// The command line's numbers: what each option takes, what no run can take, when a window run ends.
#include "app/options.h"

#include "engine/core/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace {

TEST(RunOptionsTest, TheWindowTakesAFreshSeedUnlessOneIsGivenAndHeadlessKeeps1) {
    rd::RunOptions window;
    // Two calls with the same options give two different seeds. Code that needs the seed of a
    // window run more than once has to keep the first answer.
    EXPECT_NE(rd::runSeed(window), rd::runSeed(window)) << "each window run its own";
    rd::RunOptions headless;
    headless.headless = true;
    EXPECT_EQ(rd::runSeed(headless), 1u);
    EXPECT_EQ(rd::engineOptionsFor(headless).seed, 1u);
    // A given seed overrides both defaults, the fresh one and the fixed 1. It must also come out
    // the same through engineOptionsFor.
    for (rd::RunOptions* o : {&window, &headless}) {
        ASSERT_EQ(rd::readNumberOption(*o, "--seed", "42"), "");
        EXPECT_EQ(rd::runSeed(*o), 42u) << (o->headless ? "headless" : "window");
        EXPECT_EQ(rd::engineOptionsFor(*o).seed, 42u);
    }
}

TEST(RunOptionsTest, ReadsNumbersInRangeAndNamesTheRest) {
    struct Case {
        const char* option;
        const char* text;
        const char* error;  // empty: accepted
    };
    // Accepted rows stand at the limits, refused rows just beyond them: 18446744073709551615 is
    // the largest 64-bit unsigned number, and one more no longer fits. An exponent is fine for
    // --seconds but not for the whole numbers. An error only has to contain the text given, so
    // most rows name just the quoted value.
    const Case cases[] = {
        {"--fps", "1", ""},
        {"--fps", "10000", ""},
        {"--fps", "0", "--fps expects a whole number from 1 to 10000, got \"0\""},
        {"--fps", "10001", "got \"10001\""},
        {"--fps", "-60", "got \"-60\""},
        {"--fps", "60.0", "got \"60.0\""},
        {"--fps", "+60", "got \"+60\""},
        {"--fps", "", "got \"\""},
        {"--seed", "0", ""},
        {"--seed", "18446744073709551615", ""},
        {"--seed", "18446744073709551616", "got \"18446744073709551616\""},
        {"--seed", "-1", "--seed expects a whole number from 0 to 18446744073709551615, got \"-1\""},
        {"--frames", "0", ""},
        {"--frames", "-5", "--frames expects a whole number of frames, 0 or more, got \"-5\""},
        {"--frames", "1e3", "got \"1e3\""},
        {"--seconds", "0", ""},
        {"--seconds", "2.5", ""},
        {"--seconds", "1e3", ""},
        {"--seconds", "10000000", ""},
        {"--seconds", "10000000.5", "--seconds expects a number of seconds from 0 to 10000000, got \"10000000.5\""},
        {"--seconds", "1e300", "got \"1e300\""},
        {"--seconds", "nan", "got \"nan\""},
        {"--seconds", "-inf", "got \"-inf\""},
        {"--seconds", "-1", "got \"-1\""},
        {"--seconds", "0x10", "got \"0x10\""},
        {"--seconds", "2s", "got \"2s\""},
        {"--seconds", "2\n", "got \"2\\x0a\""},  // what was read is quoted escaped
        {"--vsync", "0", ""},
        {"--vsync", "4", ""},
        {"--vsync", "5", "--vsync expects a whole number of display refreshes per frame from 0 (off) to 4, got \"5\""},
        {"--vsync", "-1", "got \"-1\""},
        {"--refresh", "1", ""},
        {"--refresh", "1000", ""},
        {"--refresh", "0", "--refresh expects a whole number of hertz from 1 to 1000, got \"0\""},
        {"--refresh", "59.94", "got \"59.94\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.text);
        rd::RunOptions o;
        const std::string error = rd::readNumberOption(o, c.option, c.text);
        if (*c.error == '\0') {
            EXPECT_EQ(error, "");
            // A number accepted alone must also pass the check over all options together.
            EXPECT_EQ(rd::checkRunOptions(o), "");
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    rd::RunOptions o;
    ASSERT_EQ(rd::readNumberOption(o, "--seconds", "-0"), "");
    // -0.0 compares equal to 0.0, so only the sign bit shows whether the minus was dropped.
    EXPECT_FALSE(std::signbit(*o.seconds));
}

TEST(RunOptionsTest, RefusesRunsNoClockCanHold) {
    rd::RunOptions o;
    EXPECT_EQ(rd::checkRunOptions(o), "");
    o.fps = 10000;
    // The longest run is 10000000 s, and at 10000 fps that makes exactly this many frames. One
    // more is refused below.
    o.frames = 100'000'000'000;  // exactly the longest run
    EXPECT_EQ(rd::checkRunOptions(o), "");
    o.frames = 100'000'000'001;
    EXPECT_NE(rd::checkRunOptions(o).find("--frames must be from 0 to 100000000000"), std::string::npos);
    // Cleared before the seconds are tried, so that the message can only be about the option under
    // test.
    o.frames.reset();
    // NaN needs its own row, since every ordered comparison with it is false and a plain range
    // test can let it through.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1.0, 1e300}) {
        o.seconds = bad;
        EXPECT_NE(rd::checkRunOptions(o).find("--seconds must be"), std::string::npos) << bad;
    }
    o.seconds.reset();
    o.fps = 0;
    EXPECT_NE(rd::checkRunOptions(o).find("--fps must be between 1 and 10000, got 0"), std::string::npos);
}

TEST(RunOptionsTest, AWindowRunEndsAfterItsFramesOrOnceItsSecondsHaveRun) {
    rd::RunOptions o;
    // The second argument counts the frames run, the third the nanoseconds passed. With neither
    // limit set, even large values do not end the run.
    EXPECT_FALSE(rd::runLengthReached(o, 1'000'000, 1'000'000'000'000));  // neither: until quit
    o.frames = 3;
    EXPECT_FALSE(rd::runLengthReached(o, 2, 0));
    EXPECT_TRUE(rd::runLengthReached(o, 3, 0));
    o.frames = 0;
    // A limit of 0 frames is reached before the first frame, unlike 0 seconds further down.
    EXPECT_TRUE(rd::runLengthReached(o, 0, 0));
    o.frames.reset();
    o.seconds = 0.5;
    EXPECT_FALSE(rd::runLengthReached(o, 0, 0));
    // Half a second is 500000000 ns. One nanosecond less goes on, however many frames have run.
    EXPECT_FALSE(rd::runLengthReached(o, 30, 499'999'999));
    EXPECT_TRUE(rd::runLengthReached(o, 31, 500'000'000));
    o.seconds = 0.0;
    EXPECT_FALSE(rd::runLengthReached(o, 0, 0));
    EXPECT_TRUE(rd::runLengthReached(o, 1, 0));  // the first frame runs, as headless
}

// --now: a wall-clock reading, and how far that clock runs ahead of UTC when a zone follows.
TEST(RunOptionsTest, NowTakesAnOptionalZoneAndRefusesBadOnes) {
    constexpr std::int64_t kReading = 1772359200;  // 2026-03-01T10:00:00 as a wall-clock reading
    struct Case {
        const char* text;
        std::optional<std::int64_t> offset;  // nothing: refused
    };
    // The offset is in seconds: +09:00 is 9 * 3600 = 32400 and -05:30 is -(5 * 3600 + 30 * 60) =
    // -19800. Fourteen hours either way is the limit, so +14:01 is refused. The form is strict
    // too: two digits, a colon, a capital Z and nothing after it.
    const Case cases[] = {
        {"2026-03-01T10:00:00", 0},          {"2026-03-01T10:00:00Z", 0},
        {"2026-03-01T10:00:00+09:00", 32400}, {"2026-03-01T10:00:00-05:30", -19800},
        {"2026-03-01T10:00:00+14:00", 50400}, {"2026-03-01T10:00:00-14:00", -50400},
        {"2026-03-01T10:00:00-00:00", 0},     {"2026-03-01T10:00:00+14:01", {}},
        {"2026-03-01T10:00:00+25:00", {}},    {"2026-03-01T10:00:00+09:60", {}},
        {"2026-03-01T10:00:00+0900", {}},     {"2026-03-01T10:00:00+09", {}},
        {"2026-03-01T10:00:00+9:00", {}},     {"2026-03-01T10:00:00 +09:00", {}},
        {"2026-03-01T10:00:00ZZ", {}},        {"2026-03-01T10:00:00z", {}},
        {"2026-03-01T10:00:00+09:00 ", {}},   {"2026-03-01T10:00", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        rd::RunOptions o;
        o.now = c.text;
        std::string error;
        const auto clock = rd::deviceClockFor(o, error);
        // Has to stop the test on a mismatch, because the lines below read the clock or the
        // expected offset.
        ASSERT_EQ(clock.has_value(), c.offset.has_value()) << error;
        if (clock) {
            // The reading is the same for every zone. The zone is kept only in the offset and does
            // not shift the start.
            EXPECT_EQ(clock->localStart, kReading);
            EXPECT_EQ(clock->utcOffset, *c.offset);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error.rfind("--now expects YYYY-MM-DDTHH:MM:SS, optionally followed by Z or an offset", 0), 0u)
                << error;
            EXPECT_NE(error.find(std::string("got \"") + c.text + "\""), std::string::npos) << error;
        }
    }
}

// Without --now the machine's clock and zone are taken: here a zone set for this process only.
TEST(RunOptionsTest, WithoutNowTheMachinesZoneGivesTheOffset) {
    const char* kept = std::getenv("TZ");
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::optional<std::string> before = kept ? std::optional<std::string>(kept) : std::nullopt;
    // POSIX zone strings count the other way round: JST-9 is nine hours ahead of UTC, giving
    // +32400, and 5:30 without a minus is behind it, giving -19800.
    for (const auto& [zone, offset] : {std::pair<const char*, std::int64_t>{"JST-9", 32400},
                                       {"<-0530>5:30", -19800}, {"UTC0", 0}}) {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone, 1);
        ::tzset();
        std::string error;
        const std::int64_t utc = static_cast<std::int64_t>(std::time(nullptr));
        const auto clock = rd::deviceClockFor(rd::RunOptions{}, error);
        ASSERT_TRUE(clock.has_value()) << error;
        EXPECT_EQ(clock->utcOffset, offset);
        // Taking the offset from the local reading gives UTC again. The two clocks are read one
        // after the other, so a second may pass between them, and 2 s of slack covers that.
        EXPECT_NEAR(static_cast<double>(clock->localStart - clock->utcOffset), static_cast<double>(utc), 2.0);
    }
    // Puts the process back as it was for the tests that follow. A variable that was not set is
    // removed and not set to empty, since the C library treats the two differently.
    if (before) ::setenv("TZ", before->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
