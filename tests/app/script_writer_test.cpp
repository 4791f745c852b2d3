// Recorded scripts: what the recorder writes reads back to the same times and numbers, the
// lines a recording adds are checked like any other, and the runner keeps a recording's frame
// lengths and checks its loads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/script.h"
#include "app/script_writer.h"

namespace rd {
namespace {

namespace fs = std::filesystem;

// The last case shows why times are kept as integers: 9999999999999999 is above 2^53, where a
// double can no longer hold every whole number. Trailing zeros are dropped in the text, so
// 1500000000 ns is written "1.5".
TEST(ScriptWriter, TimesAreWholeNanosecondsThatReadBackExactly) {
    const struct {
        std::int64_t ns;
        const char* text;
    } cases[] = {{0, "0"}, {1, "0.000000001"}, {16666667, "0.016666667"}, {1500000000, "1.5"},
                 {9999999999999999, "9999999.999999999"}};
    for (const auto& c : cases) {
        EXPECT_EQ(formatNs(c.ns), c.text);
        const auto actions = parseScript("at " + formatNs(c.ns) + " tap\n", "s").actions;
        // If the line were refused there would be no actions, and at(0) would throw, which fails
        // the test instead of reading past the end.
        EXPECT_EQ(actions.at(0).timeNs, c.ns) << c.text;
    }
    // More digits than nanoseconds belong to the next nanosecond: the frame at or after.
    EXPECT_EQ(parseScript("at 0.0000000001 tap\n", "s").actions.at(0).timeNs, 1);
    // Extra digits round up only when one of them is not zero, so a tenth decimal of 0 leaves 2 s
    // unchanged.
    EXPECT_EQ(parseScript("at 2.0000000000 tap\n", "s").actions.at(0).timeNs, 2000000000);
}

TEST(ScriptWriter, NumbersReadBackToTheSameFloat) {
    // Values that short decimal text would change, such as 1/3, 0.1 + 0.2 and the smallest normal
    // float. They are compared without a tolerance, since a replay needs the very same input, and
    // each is also tried with its sign flipped.
    for (float v : {0.5f, 1.0f / 3.0f, 0.54444444f, 1e-7f, -3.5f, 123456.78f, std::numeric_limits<float>::min(),
                    0.1f + 0.2f}) {
        const std::string line = "at 0 touch 2 " + formatFloat(v) + " " + formatFloat(-v) + "\n";
        const auto a = parseScript(line, "s").actions.at(0);
        EXPECT_EQ(a.vector.x, v) << line;
        EXPECT_EQ(a.vector.y, -v) << line;
        EXPECT_EQ(a.finger, 2);
    }
}

TEST(ScriptWriter, ClockReadingsAndScrollsReadBack) {
    // Up to the longest run's end, in nanoseconds: no run reads its clock later.
    const auto actions =
        parseScript("at 0.5 clock 3792492 10000000000000000\nat 1 scroll 0 -1.5 0.25 0.75\n", "s")
            .actions;
    EXPECT_EQ(actions.at(0).readings, (std::vector<std::int64_t>{3792492, 10000000000000000}));
    // A scroll's first two numbers go to vector and its last two to point.
    EXPECT_EQ(actions.at(1).vector.y, -1.5f);
    EXPECT_EQ(actions.at(1).point.x, 0.25f);
    EXPECT_EQ(actions.at(1).point.y, 0.75f);
}

// The writer holds back a run of equal frames and writes it as one line with a count once
// something ends it.
TEST(ScriptWriter, FramesOfOneLengthGoOutAsOneRun) {
    std::ostringstream out;
    ScriptWriter w(out);
    w.frame(0, 100);
    w.frame(100, 100);
    w.frame(200, 100);
    w.frame(300, 7);
    // An action ends the run before it. The frame after it has the same length of 7 ns but starts
    // a new line, since joining the two would move the action out of its place between them.
    w.action(307, "back");
    w.frame(307, 7);
    // The last run is still held by the writer here, so without this call its line would be
    // missing from the output.
    w.flush();
    // Lengths are in seconds, so 100 ns is 0.0000001, and a run of a single frame leaves its count
    // out.
    EXPECT_EQ(out.str(),
              "at 0 frame 0.0000001 3\n"
              "at 0.0000003 frame 0.000000007\n"
              "at 0.000000307 back\n"
              "at 0.000000307 frame 0.000000007\n");
    const auto actions = parseScript(out.str(), "s").actions;
    EXPECT_EQ(actions.at(0).count, 3);
    EXPECT_EQ(actions.at(0).durationNs, 100);
}

TEST(ScriptWriter, DeliveriesAreReadFromTheTrace) {
    EXPECT_EQ(deliveryIn(R"({"f":3,"t":0,"rt":0,"ev":"scene_loaded","name":"AK47","index":11})"),
              (Delivery{Delivery::Kind::Loaded, "AK47", {}}));
    EXPECT_EQ(deliveryIn(R"({"f":3,"t":0,"rt":0,"ev":"ads","op":"banner_failed","unit":"U_1","error":"x"})"),
              (Delivery{Delivery::Kind::Answer, "U_1", "banner_failed"}));
    // Showing a banner is no answer to a request, and a "scene" event is not a finished load.
    // Names with a space or a quote are turned down as well; a space would split the name into two
    // words on a script line.
    for (const char* other : {R"({"ev":"ads","op":"banner_show","unit":"U_1"})", R"({"ev":"scene","name":"AK47"})",
                              R"({"ev":"scene_loaded","name":"a b"})", R"({"ev":"scene_loaded","name":"a\"b"})"})
        EXPECT_FALSE(deliveryIn(other)) << other;
}

TEST(ScriptWriter, RecordedLinesThatCannotBeReadNameTheirLine) {
    for (const char* bad : {"at 0 touch 0 x 1", "at 0 touch -1 0 0", "at 0 touch 0 0", "at 0 lift", "at 0 lift a",
                            "at 0 pointer sideways", "at 0 button Fire1 sideways", "at 0 button a/b down",
                            "at 0 frame -0.1", "at 0 frame 0.1 0", "at 0 frame 0.1 x", "at 0 frame", "at 0 loaded",
                            "at 0 answer banner_loaded", "at 0 answer a b c", "at 0 clock", "at 0 clock 5 -1",
                            "at 0 clock 1.5", "at 0 scroll 1 2 3", "at 0 scroll 1 2 3 x"}) {
        const std::string error = parseScript(std::string("\n") + bad + "\n", "rec.txt").error;
        EXPECT_EQ(error.rfind("rec.txt:2: ", 0), 0u)
            << "accepted or misplaced: " << bad << ": " << error;
    }
}

class RecordedRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("rangeday-recorded-run-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    int run(const std::string& script, std::string& err, std::string& trace) {
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before the run reads it.
        std::ofstream(dir_ / "s.txt") << script;
        RunOptions o;
        o.headless = true;
        o.scene = "AK47";
        o.content = RANGEDAY_CONTENT_DIR;
        o.script = dir_ / "s.txt";
        o.events = (dir_ / "t.jsonl").string();
        o.settings = dir_ / "settings.json";
        std::ostringstream e;
        const int status = runHeadless(o, e);
        err = e.str();
        // The trace is read whatever the status was, so a failing test can still print it.
        std::ifstream in(dir_ / "t.jsonl");
        trace.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return status;
    }
    fs::path dir_;
};

TEST_F(RecordedRunTest, FramesLastWhatTheRecordingSaysThenOneOverFps) {
    std::string err, trace;
    ASSERT_EQ(run("at 0 loaded AK47\nat 0 frame 0.01 3\nat 0.03 frame 0.5\nat 0.53 fire down\nat 0.6 quit\n", err, trace),
              0)
        << err;
    // Frame 4 at 0.53 s; then 1/60 s steps: frame 5 at 0.546666666 s ends the run before it.
    EXPECT_NE(trace.find(R"({"f":4,"t":0.53,"rt":0.53,"ev":"sound")"), std::string::npos) << trace;
    // After 0.53 s, four steps of 1/60 s reach 0.596666666 s. A fifth would pass the quit at 0.6
    // s, so the run ends here.
    EXPECT_NE(trace.find(R"("rt":0.596666666,"ev":"quit")"), std::string::npos) << trace;
}

TEST_F(RecordedRunTest, AReplayThatDivergesSaysWhere) {
    // In the second row the frames add up to about 10^21 ns, more than 64 bits can hold, so the
    // limit cannot be checked by simply multiplying. The last two rows use 1/60 s frames: 0.5 s is
    // frame 30 and 0.1 s is frame 6.
    const struct {
        const char* script;
        const char* says;
    } cases[] = {
        {"at 0 frame 0.01\nat 0.02 frame 0.01\n", "s.txt:2: this run of frames starts at 0.02 s, but the frames before it end at 0.01 s"},
        {"at 0 frame 9999999 100000\n", "s.txt:1: the recorded frames would last longer than the longest run (10000000 s)"},
        {"at 0 loaded AK47\nat 0.5 loaded SMG\n", "s.txt:2: the recorded run got \"loaded SMG\" here, the replay nothing more in frame 30"},
        {"at 0 loaded AK47\nat 0.1 back\n", "s.txt: the replay got \"loaded CategoryLight\" in frame 6, where the recorded run did not"},
    };
    for (const auto& c : cases) {
        std::string err, trace;
        // A replay that diverges ends with status 2, and the message is matched in full because
        // its line, time and frame show where to look.
        EXPECT_EQ(run(c.script, err, trace), 2) << c.script;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace rd
