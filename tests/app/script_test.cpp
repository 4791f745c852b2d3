// The headless script: every verb, the line layout, ordering, bad lines and unreadable files.
#include "app/script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Kind = rd::ScriptAction::Kind;

// Fields a verb does not use stay at these defaults, so comparing against the result also proves
// that the parser left them empty or zero.
rd::ScriptAction action(double time, Kind kind, int line, std::string name = {},
                        std::string arg = {}, rd::Vec3 vector = {}) {
    rd::ScriptAction a;
    a.time = time;
    a.kind = kind;
    a.line = line;
    a.name = std::move(name);
    a.arg = std::move(arg);
    a.vector = vector;
    return a;
}

// Compares the six fields that action() fills, in order. Other fields of an action, such as the
// finger or the clock readings, are not looked at here, so a test that depends on them has to
// check them itself.
void expectActions(const std::vector<rd::ScriptAction>& got,
                   const std::vector<rd::ScriptAction>& want) {
    // Keeps the loop below inside both lists. A refused script arrives here with no actions and
    // fails on the size. The ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("action " + std::to_string(i) + ", from line " + std::to_string(want[i].line));
        // Times are compared exactly. That works because the expected values, such as 0.25 or
        // 12.25, are sums of powers of two and have no rounding error as doubles.
        EXPECT_EQ(got[i].time, want[i].time);
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].line, want[i].line);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].arg, want[i].arg);
        EXPECT_EQ(got[i].vector, want[i].vector);
    }
}

/// The message parsing `text` refuses it with, or a failure if it is not refused.
std::string parseError(const std::string& text, const std::string& source) {
    const rd::ParsedScript parsed = rd::parseScript(text, source);
    // Does not stop the helper: an empty message is still returned, and the caller's check of its
    // prefix then fails as well.
    if (parsed.error.empty()) ADD_FAILURE() << "no error for:\n" << text;
    // Parsing is all or nothing. One bad line drops the good lines around it too, so half a script
    // can never be run by mistake.
    EXPECT_TRUE(parsed.actions.empty()) << "actions beside the error";
    return parsed.error;
}

// The three consent lines share time 8, so the expected list also depends on equal times keeping
// their file order.
TEST(ScriptTest, ParsesEveryVerb) {
    const std::string text =
        "at 0 fire down\n"
        "at 0.5 fire up\n"
        "at 1 tap\n"
        "at 1.5 press ReloadButton\n"
        "at 2 shake 3.25\n"
        "at 2.5 accel -0.5 1 0.125\n"
        "at 3 back\n"
        "at 3.5 call Shop.Buy\n"
        "at 4 call Gun.SetAmmo 12\n"
        "at 4.5 call Menu.Open Main_Menu\n"
        "at 5 pause\n"
        "at 5.5 resume\n"
        "at 6 screenshot after-reload_2.v1\n"
        "at 7 drag ScrollView 0 -0.5 0.25\n"
        "at 8 consent on\n"
        "at 8 consent off\n"
        "at 8 consent close\n"
        "at 9 rate never\n"
        "at 12.25 quit\n";
    // Shows where each verb keeps its arguments. A shake's strength goes in vector.x, and a drag's
    // two distances and its duration fill x, y and z. A call keeps its operation in name and its
    // argument in arg as text, so "12" is not turned into a number.
    expectActions(rd::parseScript(text, "all.txt").actions,
                  {
                      action(0.0, Kind::FireDown, 1),
                      action(0.5, Kind::FireUp, 2),
                      action(1.0, Kind::Tap, 3),
                      action(1.5, Kind::Press, 4, "ReloadButton"),
                      action(2.0, Kind::Shake, 5, "", "", {3.25f, 0.0f, 0.0f}),
                      action(2.5, Kind::Accel, 6, "", "", {-0.5f, 1.0f, 0.125f}),
                      action(3.0, Kind::Back, 7),
                      action(3.5, Kind::Call, 8, "Shop.Buy"),
                      action(4.0, Kind::Call, 9, "Gun.SetAmmo", "12"),
                      action(4.5, Kind::Call, 10, "Menu.Open", "Main_Menu"),
                      action(5.0, Kind::Pause, 11),
                      action(5.5, Kind::Resume, 12),
                      action(6.0, Kind::Screenshot, 13, "after-reload_2.v1"),
                      action(7.0, Kind::Drag, 14, "ScrollView", "", {0.0f, -0.5f, 0.25f}),
                      action(8.0, Kind::ConsentOn, 15),
                      action(8.0, Kind::ConsentOff, 16),
                      action(8.0, Kind::ConsentClose, 17),
                      action(9.0, Kind::RateAnswer, 18, "never"),
                      action(12.25, Kind::Quit, 19),
                  });
}

TEST(ScriptTest, IgnoresCommentsBlankLinesTabsAndCarriageReturns) {
    const std::string text =
        "# a demo run\r\n"
        "\r\n"
        "   \t  \n"
        "\tat\t1\tpress\tFire  # tabs between tokens\r\n"
        "at 2 tap#no space before the comment\n"
        "  # indented comment\n"
        "at 3 call A.B x   \r\n"
        "at 4 quit";  // no newline at the end
    expectActions(rd::parseScript(text, "layout.txt").actions,
                  {
                      action(1.0, Kind::Press, 4, "Fire"),
                      action(2.0, Kind::Tap, 5),
                      action(3.0, Kind::Call, 7, "A.B", "x"),
                      action(4.0, Kind::Quit, 8),
                  });
    // A script with nothing to do gives an empty list, whether it has no bytes at all or only
    // comments and blank lines.
    EXPECT_TRUE(rd::parseScript("", "empty.txt").actions.empty());
    EXPECT_TRUE(rd::parseScript("# only\n\n", "empty.txt").actions.empty());
}

// A recording killed mid-write ends in part of a line; the frames before it replay. A script a
// person wrote keeps its last line without a newline (above).
TEST(ScriptTest, ARecordingsCutLastLineIsLeftOut) {
    const std::string recording = std::string(rd::kRecordingHeader) + " Replay it with\n"
                                  "at 0.5 tap\n"
                                  "at 1 qu";  // cut by a kill
    const auto parsed = rd::parseScript(recording, "run.txt");
    EXPECT_EQ(parsed.error, "");
    // The cut "at 1 qu" has no newline after it, so it is dropped before its unknown verb can
    // count as an error.
    expectActions(parsed.actions, {action(0.5, Kind::Tap, 2)});
    // The same cut ending without the header is parsed like any other line and refused, so a
    // typing mistake at the end of a handwritten script is not silently lost.
    EXPECT_NE(rd::parseScript("# a script\nat 0.5 tap\nat 1 qu", "mine.txt").error, "")
        << "a script that is no recording is read whole";
}

TEST(ScriptTest, SortsByTimeKeepingFileOrderForEqualTimes) {
    const std::string text =
        "at 5 quit\n"
        "at 1 press A\n"
        "at 0 tap\n"
        "at 1 press B\n"
        "at 1.0 press C\n"
        "at 0.25 back\n";
    const std::vector<rd::ScriptAction> got = rd::parseScript(text, "order.txt").actions;
    std::vector<int> lines;
    for (const auto& a : got) lines.push_back(a.line);
    EXPECT_EQ(lines, (std::vector<int>{3, 6, 2, 4, 5, 1}));

    // Enough ties that an unstable sort would visibly reorder them.
    std::string many;
    for (int i = 0; i < 60; ++i) many += "at " + std::to_string((59 - i) % 3) + " tap\n";
    const std::vector<rd::ScriptAction> sorted = rd::parseScript(many, "many.txt").actions;
    ASSERT_EQ(sorted.size(), 60u);
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const rd::ScriptAction& a = sorted[i - 1];
        const rd::ScriptAction& b = sorted[i];
        // Each neighbouring pair must rise in time or, at equal times, in line number. Line
        // numbers are unique, so exactly one order passes.
        EXPECT_TRUE(a.time < b.time || (a.time == b.time && a.line < b.line))
            << "line " << a.line << " (at " << a.time << ") before line " << b.line << " (at "
            << b.time << ")";
    }
}

TEST(ScriptTest, AcceptsTimeEdgeCases) {
    // "-0" is not negative; the stored time must still be a plain zero.
    const std::vector<rd::ScriptAction> got =
        rd::parseScript("at -0 tap\nat 007.500 tap\nat 86400 tap\nat 10000000 tap\n", "edge.txt")
            .actions;
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].time, 0.0);
    // The comparison above cannot see this, because -0.0 equals 0.0; only the sign bit tells the
    // two apart.
    EXPECT_FALSE(std::signbit(got[0].time));
    // Leading and trailing zeros carry no meaning: "007.500" is read as decimal 7.5, not as octal.
    EXPECT_EQ(got[1].time, 7.5);
    EXPECT_EQ(got[2].time, 86400.0);
    EXPECT_EQ(got[3].time, 10000000.0);  // the longest run
}

// Each row breaks one rule, and the message has to give both what was expected and what was found.
// A new verb or limit needs its rows here, with the wording kept in step with the parser's
// messages.
TEST(ScriptTest, RejectsBadLinesNamingTheSourceLineAndProblem) {
    struct Case {
        const char* line;
        const char* expected;  // what the message must say was expected
        const char* found;     // and what it must say was found
    };
    const Case cases[] = {
        {"at 1 jump", "unknown action", "\"jump\""},
        {"fire down", "expected \"at TIME ACTION\"", "\"fire\""},
        {"at", "expects a time", "nothing"},
        {"at tap", "expects a time", "\"tap\""},
        {"at x tap", "expects a time", "\"x\""},
        {"at 1.5s tap", "expects a time", "\"1.5s\""},
        {"at 1e3 tap", "expects a time", "\"1e3\""},
        {"at inf tap", "expects a time", "\"inf\""},
        {"at nan tap", "expects a time", "\"nan\""},
        {"at +1 tap", "expects a time", "\"+1\""},
        {"at -1 tap", "must not be negative", "\"-1\""},
        {"at 10000000.001 tap", "at most 10000000 s", "\"10000000.001\""},
        {"at 99999999999999999999999 tap", "at most 10000000 s", "\"99999999999999999999999\""},
        {"at 1", "an action", "nothing"},
        {"at 1 fire", "\"down\" or \"up\"", "got 0 arguments"},
        {"at 1 fire sideways", "\"down\" or \"up\"", "\"sideways\""},
        {"at 1 fire down now", "\"down\" or \"up\"", "got 2 arguments"},
        {"at 1 tap twice", "no arguments", "got 1 argument"},
        {"at 1 quit now please", "no arguments", "got 2 arguments"},
        {"at 1 press", "one control name", "got 0 arguments"},
        {"at 1 press A B", "one control name", "got 2 arguments"},
        {"at 1 shake", "one number (g)", "got 0 arguments"},
        {"at 1 shake 2 3", "one number (g)", "got 2 arguments"},
        {"at 1 shake hard", "a number (g)", "\"hard\""},
        {"at 1 shake 0", "above 0", "\"0\""},
        {"at 1 shake -2", "above 0", "\"-2\""},
        {"at 1 accel 1 2", "three numbers (x y z)", "got 2 arguments"},
        {"at 1 accel 1 2 3 4", "three numbers (x y z)", "got 4 arguments"},
        {"at 1 accel 1 up 3", "a number for y", "\"up\""},
        {"at 1 accel 1 2 400000000000000000000000000000000000000", "a number for z", "\"4000"},  // beyond float
        {"at 1 shake 400000000000000000000000000000000000000", "a number (g)", "\"4000"},
        {"at 1 call", "CLASS.OPERATION", "got 0 arguments"},
        {"at 1 call A.B 1 2", "at most one argument", "got 3 arguments"},
        {"at 1 call Shop", "CLASS.OPERATION", "\"Shop\""},
        {"at 1 call A.B.C", "CLASS.OPERATION", "\"A.B.C\""},
        {"at 1 call .Buy", "CLASS.OPERATION", "\".Buy\""},
        {"at 1 call Shop.", "CLASS.OPERATION", "\"Shop.\""},
        {"at 1 call Shop.Bu-y", "CLASS.OPERATION", "\"Shop.Bu-y\""},
        {"at 1 screenshot", "one file name", "got 0 arguments"},
        {"at 1 drag View 0 1", "two distances and a duration", "got 3 arguments"},
        {"at 1 drag View 0 up 1", "a number for dy", "\"up\""},
        {"at 1 drag View 11 0 1", "at most 10 screens", "\"11\""},
        {"at 1 drag View 0 1 -1", "0 to 60 seconds", "\"-1\""},
        {"at 1 consent", "\"on\", \"off\" or \"close\"", "got 0 arguments"},
        {"at 1 rate", "\"rate\", \"later\" or \"never\"", "got 0 arguments"},
        {"at 1 rate maybe", "\"rate\", \"later\" or \"never\"", "\"maybe\""},
        {"at 1 consent yes", "\"on\", \"off\" or \"close\"", "\"yes\""},
        {"at 1 screenshot a/b", "file name", "\"a/b\""},
        {"at 1 screenshot ../up", "file name", "\"../up\""},
        {"at 1 screenshot ..", "file name", "\"..\""},
        {"at 1 screenshot .hidden", "not starting with '.'", "\".hidden\""},
        {"at 1 screenshot a\\b", "file name", "\"a\\\\b\""},
        {"at 1 fire \r", "\"down\" or \"up\"", "\"\\x0d\""},  // only the last '\r' is dropped
        // Recorded clock readings past the longest run: the replay would step its clock past them.
        {"at 1 clock 10000000000000001", "from 0 to 10000000000000000", "\"10000000000000001\""},
        {"at 1 clock 5 9223372036854775807", "the longest run", "\"9223372036854775807\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Good lines, a comment and CRLF endings before the bad one: it is line 4.
        const std::string text = "at 0 tap\r\n# note\r\nat 0.5 back\r\n" + std::string(c.line) +
                                 "\r\nat 9 quit\r\n";
        const std::string message = parseError(text, "demo.txt");
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with the source name and line number. The comment line and the CRLF
        // endings before the bad line must not shift the count.
        EXPECT_EQ(message.rfind("demo.txt:4: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // Quoted input is shown escaped: a backslash is doubled and a carriage return appears as
        // \x0d. For the 39-digit numbers only the opening quote and first digits are looked for.
        EXPECT_NE(message.find(c.found), std::string::npos) << message;
        // A message has to stay on one line whatever the script held, so line breaks taken from
        // the input must not reach it raw.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_EQ(message.find('\r'), std::string::npos) << message;
    }
}

// Gives each test a directory of its own for real files, made before the test and removed after
// it.
class ScriptFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The process id separates test processes, and the random number separates tests within
        // one process or a directory left behind under a reused id.
        dir_ = fs::temp_directory_path() / ("rangeday-script-test-" + std::to_string(::getpid()) +
                                            "-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a failed cleanup cannot fail a test
        // that passed.
        fs::remove_all(dir_, ec);
    }

    fs::path write(const std::string& name, const std::string& bytes) const {
        const fs::path file = dir_ / name;
        // Binary mode writes the bytes as given, so the "\r\n" endings reach the loader unchanged.
        // The stream closes when the function returns, so the content is on file before a test
        // loads it.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
        return file;
    }

    fs::path dir_;
};

TEST_F(ScriptFileTest, LoadsTheFileAndNamesItInErrors) {
    const fs::path good = write("good.txt", "at 2 quit\r\nat 1 press Trigger\r\n");
    expectActions(rd::loadScript(good).actions,
                  {action(1.0, Kind::Press, 2, "Trigger"), action(2.0, Kind::Quit, 1)});

    const fs::path bad = write("bad.txt", "at 1 tap\nat 2 jump\n");
    const std::string message = rd::loadScript(bad).error;
    // The full path stands where parseScript would put its source name, followed by the line of
    // the bad verb.
    EXPECT_EQ(message.rfind(bad.string() + ":2: unknown action", 0), 0u) << message;
}

// A file name may hold a newline or an escape character, and printing either raw could break up or
// recolour the terminal output. The newline becomes \x0a and the escape \x1b, while the printable
// "[31mred" after it stays as it is.
TEST_F(ScriptFileTest, AFileNameWithControlsIsShownEscaped) {
    const fs::path bad = write("bad\n\x1b[31mred.txt", "at 1 jump\n");
    const std::string message = rd::loadScript(bad).error;
    EXPECT_EQ(message.rfind((dir_ / "bad\\x0a\\x1b[31mred.txt").string() + ":1: unknown action", 0),
              0u)
        << message;
    EXPECT_EQ(message.find_first_of("\n\x1b"), std::string::npos) << message;
}

TEST_F(ScriptFileTest, UnreadableFilesAreRefused) {
    // The two paths fail at different points: a missing file cannot be opened, whereas a directory
    // may open and fail only when it is read.
    for (const fs::path& file : {dir_ / "missing.txt", dir_}) {
        SCOPED_TRACE(file.string());
        const std::string message = rd::loadScript(file).error;
        const std::string prefix = file.string() + ": cannot read the script: ";
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
        // The message must be longer than its fixed prefix, so a reason has to follow it.
        EXPECT_GT(message.size(), prefix.size()) << "no reason given";
    }
}

}  // namespace
