// The governor on the SMG's camera, run headless on each kind of display `--vsync` and
// `--refresh` describe.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// The pacing demo script on the SMG with `display` options; the trace, parsed.
std::vector<json> runPacing(const std::vector<std::string>& display, const std::string& tag) {
    // The process id keeps test processes that run at the same time in separate directories. The
    // settings file lives here too, so removing the directory at the end gives the next call no
    // saved settings to start from.
    const fs::path dir = fs::temp_directory_path() / ("rangeday-pacing-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path events = dir / (tag + ".jsonl");
    std::string cmd = std::string("'") + RANGEDAY_BINARY + "' --headless --scene SMG --script '" +
                      RANGEDAY_CONTENT_DIR + "/scripts/pacing.txt' --settings '" + (dir / "settings.json").string() +
                      "' --events '" + events.string() + "'";
    // The options go into the shell command without quotes, so each one must be a single plain
    // word such as "--vsync" or "61".
    for (const std::string& a : display) cmd += " " + a;
    cmd += " >/dev/null 2>&1 </dev/null";
    const int raw = std::system(cmd.c_str());
    // The exit code means something only once WIFEXITED holds, hence this order. It is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << cmd;
    std::vector<json> trace;
    // If the run left no trace file, the stream fails to open, the loop ends at once and the
    // caller gets an empty trace.
    std::ifstream in(events);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) trace.push_back(json::parse(line));
    std::error_code ec;
    fs::remove_all(dir, ec);
    return trace;
}

std::vector<json> of(const std::vector<json>& trace, const std::string& ev) {
    std::vector<json> out;
    for (const json& e : trace)
        if (e["ev"] == ev) out.push_back(e);
    return out;
}

TEST(PacingRunTest, EachDisplayGetsItsModeAndOnlySelfPacingSleeps) {
    struct Case {
        std::vector<std::string> display;
        std::string mode;
        int fps;
    };
    const Case cases[] = {
        {{}, "vsync", 60},
        {{"--vsync", "1", "--refresh", "61"}, "vsync", 61},
        {{"--vsync", "0"}, "limiter", 60},
        {{"--vsync", "2", "--refresh", "90"}, "self", 60},
        {{"--vsync", "1", "--refresh", "120"}, "self", 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + std::to_string(c.display.size()));
        // Two rows can share a mode and so a file name, which works because runPacing deletes its
        // directory before returning.
        const std::vector<json> trace = runPacing(c.display, c.mode);
        const auto pacing = of(trace, "pacing");
        // Must stop the test on failure, as the next lines index the first event.
        ASSERT_EQ(pacing.size(), 1u) << "one mode, traced once";
        EXPECT_EQ(pacing[0]["mode"], c.mode);
        EXPECT_EQ(pacing[0]["fps"], c.fps);
        const auto sleeps = of(trace, "frame_sleep");
        if (c.mode != "self") {
            EXPECT_TRUE(sleeps.empty());
            continue;
        }
        // Two seconds at 60 fps: one 11 ms sleep in every frame.
        EXPECT_EQ(sleeps.size(), 120u);
        for (const json& s : sleeps) EXPECT_EQ(s["ms"], 11) << s.dump();
    }
}

TEST(PacingRunTest, GameTimeStepsOneSixtiethPerFrameEvenAtThirtyFramesASecond) {
    const std::vector<json> trace = runPacing({"--fps", "30", "--vsync", "1", "--refresh", "120"}, "slow");
    const auto pause = of(trace, "pause");
    ASSERT_EQ(pause.size(), 1u);
    // Fifteen frames at 30 fps take 0.5 s of real time, while game time gets 15 steps of 1/60 s,
    // which is 0.25 s.
    EXPECT_EQ(pause[0]["rt"], 0.5);
    EXPECT_EQ(pause[0]["t"], 0.25) << "game time at half the real speed";
    // Late every frame: no sleep but the first frame's and the first after the resume.
    EXPECT_EQ(of(trace, "frame_sleep").size(), 2u);
}

}  // namespace
