// The command line: each way of giving an option, and one line for each way of getting it wrong.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a program name in front of the options, since readCommandLine takes the argc and argv shape
// that main gets, where the first element is not an option. The list is taken by value, so the
// insert changes only this copy.
rd::CommandLine read(std::vector<const char*> args, rd::RunOptions& o) {
    args.insert(args.begin(), "rangeday");
    return rd::readCommandLine(static_cast<int>(args.size()), args.data(), o);
}

TEST(CommandLineTest, TakesValuesSpacedOrAfterAnEqualsSignAndTheLastOfARepeat) {
    rd::RunOptions o;
    o.content = "default-content";
    // The equals form is a single argument, so the space in "a b.txt" belongs to the value and
    // must survive. Repeats count from the left: --scene is first AK47, then Pistol, and Pistol is
    // what remains.
    const auto line = read({"--headless", "--scene", "AK47", "--script=a b.txt", "--fps", "30", "--seed=7",
                            "--scene", "Pistol", "--settings", "-", "--reduced-flashing", "--size", "1280x720"},
                           o);
    ASSERT_EQ(line.outcome, rd::CommandLine::Outcome::Run) << line.error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.scene, "Pistol");
    EXPECT_EQ(o.script, "a b.txt");
    EXPECT_EQ(o.fps, 30);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.settings, "-") << "a value may look like an option's dash";
    EXPECT_EQ(o.reducedFlashing, true);
    // An option not given leaves its optional empty, which differs from one holding false.
    EXPECT_FALSE(o.noShake.has_value());
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    // The content folder was set before reading and no argument names it, so reading must leave it
    // alone.
    EXPECT_EQ(o.content, "default-content");
    EXPECT_EQ(o.events, "-") << "headless writes its trace by default";
}

TEST(CommandLineTest, TheWindowWritesATraceOnlyWhenAsked) {
    rd::RunOptions window;
    ASSERT_EQ(read({}, window).outcome, rd::CommandLine::Outcome::Run);
    EXPECT_EQ(window.events, "");
    rd::RunOptions asked;
    ASSERT_EQ(read({"--events", "t.jsonl"}, asked).outcome, rd::CommandLine::Outcome::Run);
    EXPECT_EQ(asked.events, "t.jsonl");
}

TEST(CommandLineTest, RefusesWhatNoRunTakesInOneLine) {
    // Errors are compared whole, not by a part. A null error marks a row that must be accepted.
    const struct {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\" (see --help)"},
        {{"stray"}, "unexpected argument \"stray\" (see --help)"},
        {{"--scene"}, "--scene needs a value (see --help)"},
        {{"--headless=yes"}, "--headless takes no value (see --help)"},
        {{"--frames", "2", "--seconds", "1"}, "--frames and --seconds exclude each other (see --help)"},
        {{"--fps", "0"}, "--fps expects a whole number from 1 to 10000, got \"0\""},
        {{"--size", "1280x"}, "--size expects WIDTHxHEIGHT in pixels, each from 120 to 16384, got \"1280x\""},
        {{"--size=100x800"}, "--size expects WIDTHxHEIGHT in pixels, each from 120 to 16384, got \"100x800\""},
        {{"--size", "800 x 600"}, "--size expects WIDTHxHEIGHT in pixels, each from 120 to 16384, got \"800 x 600\""},
        {{"--scene=\x1b[2J"}, nullptr},  // a value is taken as it is; the scene check names it later
    };
    for (const auto& c : cases) {
        // Fresh options for each row keep values of one row, such as --frames, from clashing with
        // the next.
        rd::RunOptions o;
        const auto line = read(c.args, o);
        if (!c.error) {
            EXPECT_EQ(line.outcome, rd::CommandLine::Outcome::Run) << c.args.front();
            // Leaves before the text comparison, because comparing a std::string with a null
            // pointer is undefined.
            continue;
        }
        EXPECT_EQ(line.outcome, rd::CommandLine::Outcome::Error) << c.args.front();
        EXPECT_EQ(line.error, c.error);
    }
    rd::RunOptions o;
    // Help wins even after a complete option.
    EXPECT_EQ(read({"--scene", "X", "-h"}, o).outcome, rd::CommandLine::Outcome::Help);
    EXPECT_NE(rd::commandLineHelp().find("--ads HOW"), std::string::npos);
}

}  // namespace
