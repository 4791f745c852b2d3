// The real binary, headless: the AK47 demo script gives a trace from which the shots, the
// reloads, the pooled objects, the time-scale changes and the back navigation can all be read;
// a seed reproduces a run byte for byte; bad input ends with status 2 and one line of error.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Reads the bytes as they are, without newline translation. A file that is not there gives an
// empty string and no exception, so callers check for emptiness themselves.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Inside single quotes the shell takes every byte literally except the quote itself. That one
// closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'. Arguments
// with spaces, newlines or escape bytes therefore reach the binary unchanged.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// What one run left behind. run() fills the status and the two outputs; traceText and trace stay
// empty unless the run came through runAk47.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    std::string traceText;
    std::vector<json> trace;
};

// Gives each test a folder of its own and runs the binary there through the shell. Files are named
// after the tag of a run, so two runs in one test need different tags or the second overwrites the
// outputs of the first.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        // The process id keeps test processes running side by side apart, the counter the tests
        // within one process.
        dir_ = fs::temp_directory_path() /
               ("rangeday-headless-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a failed cleanup cannot fail a test
        // that passed.
        fs::remove_all(dir_, ec);
    }

    /// Runs the binary with `args` (each quoted), the trace going to a file of its own.
    RunResult run(const std::vector<std::string>& args, const std::string& tag = "run") {
        const fs::path out = dir_ / (tag + ".out");
        const fs::path err = dir_ / (tag + ".err");
        std::string cmd = shellQuote(RANGEDAY_BINARY);
        for (const std::string& a : args) cmd += " " + shellQuote(a);
        // Both outputs go to files so that they can be checked separately. Standard input is
        // empty, so a binary that reads it gets end of file and does not wait for a terminal.
        cmd += " >" + shellQuote(out.string()) + " 2>" + shellQuote(err.string()) + " </dev/null";
        const int raw = std::system(cmd.c_str());
        RunResult r;
        // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
        // 512 and has to be unpacked. -1 stands for a command that could not be started or did not
        // exit normally, and equals none of the statuses the tests expect.
        r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readFile(out);
        r.err = readFile(err);
        return r;
    }
    /// The AK47 demo script with the given seed; the trace read and parsed.
    RunResult runAk47(const std::string& seed, const std::string& tag) {
        const fs::path events = dir_ / (tag + ".jsonl");
        // The settings file is named after the tag and does not exist yet, so a run cannot pick up
        // what an earlier run with another tag saved.
        RunResult r = run({"--headless", "--scene", "AK47", "--script", script(), "--seed", seed, "--settings",
                     (dir_ / (tag + "-settings.json")).string(), "--events", events.string()},
                    tag);
        r.traceText = readFile(events);
        std::istringstream lines(r.traceText);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            // A line that is not valid JSON makes parse throw, which ends the test as failed.
            r.trace.push_back(json::parse(line));  // every line is one JSON object
        }
        return r;
    }
    static std::string script() { return std::string(RANGEDAY_CONTENT_DIR) + "/scripts/ak47.txt"; }
    // The arguments shared by runs that need no AK47 demo. Callers append a scene, a script or the
    // option under test, and find the trace afterwards in the file named after the tag with .jsonl
    // added.
    std::vector<std::string> baseArgs(const std::string& tag) {
        return {"--headless", "--settings", (dir_ / (tag + "-settings.json")).string(), "--events",
                (dir_ / (tag + ".jsonl")).string()};
    }

    static void expectOneLineError(const RunResult& r, const std::string& contains) {
        EXPECT_EQ(r.status, 2);
        // Stops here on empty output, because back() and end() - 1 below need at least one
        // character.
        ASSERT_FALSE(r.err.empty());
        // One newline in the whole text, together with a newline as the last character, means
        // exactly one finished line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(r.err.rfind("rangeday: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(contains), std::string::npos) << r.err;
        // The search stops before the last character, since the closing newline is itself a
        // control byte. The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be
        // negative there and count as below 0x20.
        const auto control = std::find_if(r.err.begin(), r.err.end() - 1, [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
        EXPECT_EQ(control, r.err.end() - 1) << "a raw control byte in: " << r.err;
    }

    fs::path dir_;
};

// Copies the events of one kind in trace order. The filter runs only after the kind has matched,
// so it may read fields that other kinds of event lack; without a filter the whole kind is taken.
std::vector<json> select(const std::vector<json>& trace, const std::string& ev,
                         const std::function<bool(const json&)>& pred = {}) {
    std::vector<json> out;
    for (const json& e : trace)
        if (e["ev"] == ev && (!pred || pred(e))) out.push_back(e);
    return out;
}

// Runs the demo once and reads the same trace several times over, once per topic. The list of time
// scales built first is shared by the shot and the pool checks, and positions in it match
// positions in the trace.
TEST_F(HeadlessTest, TheAk47DemoTraceShowsShotsReloadsPoolTimeAndTheWayBack) {
    const RunResult r = runAk47("1", "ak47");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_FALSE(r.trace.empty());
    for (const json& e : r.trace) {
        // Checked before anything else, because the code below reads these fields from const
        // objects, where nlohmann's operator[] requires the key to exist.
        ASSERT_TRUE(e.contains("f") && e.contains("t") && e.contains("rt") && e.contains("ev")) << e.dump();
    }
    EXPECT_EQ(r.trace.front()["ev"], "scene_loaded");
    EXPECT_EQ(r.trace.front()["name"], "AK47");

    // The time scale as it was at each event, read from the "time" events.
    std::vector<double> scaleAt;
    double scale = 1.0;
    for (const json& e : r.trace) {
        // A time event already counts with its own new scale. If event 10 sets 0.25, entries from
        // 10 on hold 0.25 until the next time event.
        if (e["ev"] == "time") scale = e["scale"].get<double>();
        scaleAt.push_back(scale);
    }

    // Shots: the shot sound with a random pitch in the range of the time scale, a medium pulse,
    // the fire clip and the count on the display, all in the frame of the shot.
    std::map<std::int64_t, std::vector<const json*>> byFrame;
    // Grouping by frame makes the order within a frame irrelevant: the pulse, the clip and the
    // display may come before or after the sound. The pointers stay valid because the trace is
    // const and does not grow.
    for (const json& e : r.trace) byFrame[e["f"].get<std::int64_t>()].push_back(&e);
    int shots = 0, slowShots = 0;
    std::vector<std::string> counts;
    for (std::size_t i = 0; i < r.trace.size(); ++i) {
        const json& e = r.trace[i];
        if (e["ev"] != "sound" || e["op"] != "oneshot" || e["clip"] != "ak47_shot") continue;
        ++shots;
        EXPECT_EQ(e["source"], "FireAudio");
        EXPECT_EQ(e["volume"], 1);
        const float pitch = e["pitch"].get<float>();
        // The pitch range is 0.18 wide at both speeds, and only its middle moves: 1 at normal
        // speed, 0.775 at a quarter. The two ranges do not overlap, so a shot with the pitch of
        // the wrong speed fails. The slack of 1e-6 covers rounding.
        if (scaleAt[i] == 1.0) {
            EXPECT_GE(pitch, 0.91f - 1e-6f);
            EXPECT_LE(pitch, 1.09f + 1e-6f);
        } else {
            ++slowShots;
            // Apart from 1, the demo may use only this scale while shooting.
            EXPECT_DOUBLE_EQ(scaleAt[i], 0.25);
            EXPECT_GE(pitch, 0.685f - 1e-6f);
            EXPECT_LE(pitch, 0.865f + 1e-6f);
        }
        bool haptic = false, anim = false, display = false;
        for (const json* x : byFrame[e["f"].get<std::int64_t>()]) {
            // Collected with |= so that a later event of another kind in the same frame does not
            // clear what was already found.
            haptic |= (*x)["ev"] == "haptic" && (*x)["kind"] == "medium";
            anim |= (*x)["ev"] == "anim" && (*x)["op"] == "play" && (*x)["clip"] == "AK47_fire";
            if ((*x)["ev"] == "display" && (*x)["object"] == "AmmoDisplay") {
                display = true;
                // Gathers the shown counts in the order of the shots, for the countdown check
                // after the loop.
                counts.push_back((*x)["text"]);
            }
        }
        EXPECT_TRUE(haptic) << "frame " << e["f"];
        EXPECT_TRUE(anim) << "frame " << e["f"];
        EXPECT_TRUE(display) << "frame " << e["f"];
    }
    // More shots than one clip of 30 holds.
    EXPECT_GT(shots, 40);
    // Without at least one slow shot the lower pitch range would never have been tested.
    EXPECT_GT(slowShots, 0);
    // The loop showed a pulse in the frame of each shot. Equal totals add the other direction: a
    // reload or a click with a pulse of its own would break the match.
    EXPECT_EQ(select(r.trace, "haptic").size(), static_cast<std::size_t>(shots));
    // The first clip counts down from 29 to 0.
    ASSERT_GE(counts.size(), 30u);
    // The count is shown after the shot is taken off, so shot 0 shows 29 and shot 29 shows 0.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(counts[static_cast<std::size_t>(i)], std::to_string(29 - i));

    // The automatic reload: 0.3 s after the 30th shot the toggle is disabled, then the reload
    // clip and sound, then the full clip after the clip's 2 s.
    const auto shotEvents = select(r.trace, "sound", [](const json& e) { return e["op"] == "oneshot" && e["clip"] == "ak47_shot"; });
    const auto reloads = select(r.trace, "anim", [](const json& e) { return e["op"] == "play" && e["clip"] == "AK47_reload"; });
    ASSERT_GE(reloads.size(), 2u);  // running empty, and the shake
    // Index 29 is the 30th shot, the one that empties the clip.
    const double last = shotEvents[29]["t"].get<double>();
    // The reload starts one frame after the delay has passed: 0.3 s is 18 frames of 1/60 s, and
    // the clip plays in the 19th.
    EXPECT_NEAR(reloads[0]["t"].get<double>() - last, 0.3 + 1.0 / 60, 1e-6);
    const auto reloadSounds = select(r.trace, "sound", [](const json& e) { return e["clip"] == "ak47_reload"; });
    // Equal counts allow sound and animation to be paired by index.
    ASSERT_EQ(reloadSounds.size(), reloads.size());
    EXPECT_EQ(reloadSounds[0]["f"], reloads[0]["f"]);
    EXPECT_FLOAT_EQ(reloadSounds[0]["volume"].get<float>(), 0.7f);
    const auto full = select(r.trace, "display", [](const json& e) { return e["text"] == "30"; });
    ASSERT_GE(full.size(), 2u);  // at the start and after the reload
    // The first display of 30 is the one at the start, so the second is the refill. This span is
    // measured in rt, while the delay above was measured in t.
    EXPECT_NEAR(full[1]["rt"].get<double>() - reloads[0]["rt"].get<double>(), 2.0, 1e-6);
    const auto toggles = select(r.trace, "toggle", [](const json& e) { return e["object"] == "SlowMoToggle"; });
    EXPECT_FALSE(toggles.empty());

    // Pooled shells and effects: spawned from "ShellPool" and given back after their times of
    // scaled time: exactly at a steady time scale of 1, else within the frame that reaches it.
    std::vector<std::size_t> timeChanges;
    // Keeps positions and not times, so they can be compared directly with the positions of a
    // spawn and its despawn.
    for (std::size_t i = 0; i < r.trace.size(); ++i)
        if (r.trace[i]["ev"] == "time") timeChanges.push_back(i);
    // Objects now out of the pool, each with the position of its spawn event. A name may come back
    // after its despawn, so an entry is erased then, and a second spawn before that is an error.
    // Objects still out when the trace ends are accepted.
    std::map<std::string, std::size_t> open;
    int shells = 0, effects = 0, exact = 0;
    for (std::size_t i = 0; i < r.trace.size(); ++i) {
        const json& e = r.trace[i];
        if (e["ev"] != "pool") continue;
        EXPECT_EQ(e["pool"], "ShellPool");
        const std::string obj = e["object"];
        if (e["op"] == "spawn") {
            EXPECT_EQ(open.count(obj), 0u);
            open[obj] = i;
            continue;
        }
        ASSERT_EQ(e["op"], "despawn");
        ASSERT_EQ(open.count(obj), 1u) << obj;
        const std::size_t from = open[obj];
        const double life = e["t"].get<double>() - r.trace[from]["t"].get<double>();
        double want = 0.0;
        if (e["template"] == "Shell") {
            ++shells;
            want = 0.65;
        } else {
            ASSERT_EQ(e["template"], "MuzzleSpark");
            ++effects;
            want = 1.5;
        }
        // Steady means a scale of 1 at the spawn and no time event between spawn and despawn. A
        // time event that sets the same scale again also counts as a change, which only moves the
        // object to the looser check.
        const bool steady = scaleAt[from] == 1.0 &&
                            std::none_of(timeChanges.begin(), timeChanges.end(),
                                         [&](std::size_t c) { return c > from && c < i; });
        if (steady) {
            ++exact;
            EXPECT_NEAR(life, want, 1e-6) << obj << " at " << e["t"];
        } else {
            // For a shell this allows a life from 0.65 to about 0.6667 s: not too early, and at
            // most one full frame late.
            EXPECT_GE(life, want - 1e-6) << obj << " at " << e["t"];
            EXPECT_LT(life, want + 1.0 / 60 + 1e-6) << obj << " at " << e["t"];
        }
        open.erase(obj);
    }
    // Enough objects must have taken the exact branch, or the strict comparison would have proved
    // little.
    EXPECT_GT(exact, 30);
    EXPECT_GT(shells, 30);
    EXPECT_GT(effects, 30);

    // Slow motion on and off again: the time scale with the fixed step.
    const auto times = select(r.trace, "time");
    // The fixed step follows the scale: 0.02 at normal speed times 0.25 gives 0.005.
    const auto slow = std::find_if(times.begin(), times.end(), [](const json& e) {
        return e["scale"] == 0.25 && e["fixed"] == 0.005;
    });
    ASSERT_NE(slow, times.end());
    // The search starts at the slow event, so the return to normal has to come after it. The
    // normal scale at the start of the run cannot satisfy it.
    const auto normal = std::find_if(slow, times.end(), [](const json& e) { return e["scale"] == 1 && e["fixed"] == 0.02; });
    EXPECT_NE(normal, times.end());

    // The back key: a click, then "CategoryLight" (category 2) is requested and loaded.
    const auto requested = select(r.trace, "scene");
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0]["name"], "CategoryLight");
    EXPECT_EQ(requested[0]["mode"], "single");
    // 12.5 s falls exactly on frame 750 at 60 frames a second, hence the very small tolerance.
    EXPECT_NEAR(requested[0]["rt"].get<double>(), 12.5, 1e-9);
    const auto clicks = select(r.trace, "sound", [](const json& e) { return e["clip"] == "click"; });
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0]["f"], requested[0]["f"]);
    EXPECT_FLOAT_EQ(clicks[0]["volume"].get<float>(), 0.7f);
    const auto loaded = select(r.trace, "scene_loaded");
    // The first load is AK47 itself, the second the scene that was requested.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1]["name"], "CategoryLight");
    EXPECT_EQ(r.trace.back()["ev"], "quit");
}

TEST_F(HeadlessTest, TheSameSeedGivesTheSameTraceByteForByte) {
    const RunResult a = runAk47("42", "a");
    const RunResult b = runAk47("42", "b");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    // Two empty traces would also be equal, so this has to be ruled out before the comparison.
    ASSERT_FALSE(a.traceText.empty());
    // Compared inside EXPECT_TRUE, a difference is reported as false and does not print both
    // traces in full.
    EXPECT_TRUE(a.traceText == b.traceText);
    const RunResult c = runAk47("43", "c");
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_FALSE(a.traceText == c.traceText);  // the pitches differ
}

TEST_F(HeadlessTest, ABadScriptLineExitsWithStatus2AndOneLine) {
    const fs::path bad = dir_ / "bad.txt";
    std::ofstream(bad) << "at 0.5 fire down\nat soon fire up\n";
    std::vector<std::string> args = baseArgs("bad");
    args.insert(args.end(), {"--scene", "AK47", "--script", bad.string()});
    const RunResult r = run(args, "bad");
    expectOneLineError(r, bad.string() + ":2:");
}

TEST_F(HeadlessTest, AnUnknownSceneExitsWithStatus2AndOneLine) {
    std::vector<std::string> args = baseArgs("unknown");
    args.insert(args.end(), {"--scene", "NoSuchScene"});
    const RunResult r = run(args, "unknown");
    expectOneLineError(r, "unknown scene \"NoSuchScene\"");
}

// Four different refusals: an option that does not exist, a value that is no number, a number out
// of range, and two options that exclude each other.
TEST_F(HeadlessTest, BadArgumentsExitWithStatus2AndOneLine) {
    expectOneLineError(run({"--headless", "--no-such-option"}, "opt"), "--no-such-option");
    expectOneLineError(run({"--headless", "--fps", "fast"}, "fps"), "--fps");
    std::vector<std::string> args = baseArgs("zero");
    args.insert(args.end(), {"--fps", "0"});
    expectOneLineError(run(args, "zero"), "--fps");
    expectOneLineError(run({"--headless", "--frames", "3", "--seconds", "2"}, "both"), "--frames");
}

/// Parsed trace lines of a trace file.
std::vector<json> readTrace(const fs::path& file) {
    // A missing trace file gives an empty list here, not an error, so callers check the size
    // before they index.
    std::vector<json> out;
    std::istringstream lines(readFile(file));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) out.push_back(json::parse(line));
    return out;
}

TEST_F(HeadlessTest, ScriptedActionsCarryTheStampOfTheFrameTheyActIn) {
    // Each happens at the start of the first frame at or after its time: frame ceil(T * 60).
    const fs::path script = dir_ / "stamps.txt";
    // The lines are deliberately not in time order: 0.51 stands before 0.5. At 60 frames a second
    // 0.25 gives frame 15, 0.5 gives 30, and 0.51 gives 30.6, rounded up to 31.
    std::ofstream(script) << "at 0.25 pause\nat 0.51 resume\nat 0.5 call PistolScript2.DoReload\n";
    std::vector<std::string> args = baseArgs("stamps");
    args.insert(args.end(), {"--scene", "9MMwArms", "--script", script.string()});
    const RunResult r = run(args, "stamps");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> trace = readTrace(dir_ / "stamps.jsonl");
    struct Expected {
        std::string ev;
        int frame;
        double rt;
    };
    // The stamp is the time of the frame, not the time written in the script: resume asks for 0.51
    // but carries 31/60, about 0.5167.
    for (const Expected& want : {Expected{"pause", 15, 0.25}, Expected{"resume", 31, 31.0 / 60.0}}) {
        const auto got = select(trace, want.ev);
        ASSERT_EQ(got.size(), 1u) << want.ev;
        EXPECT_EQ(got[0]["f"], want.frame) << want.ev;
        EXPECT_NEAR(got[0]["rt"].get<double>(), want.rt, 1e-6) << want.ev;
    }
    // DoReload greys out the slow-motion toggle as it is called.
    const auto greyed = select(trace, "toggle", [](const json& e) { return e["enabled"] == false; });
    ASSERT_FALSE(greyed.empty());
    EXPECT_EQ(greyed[0]["f"], 30);
    EXPECT_EQ(greyed[0]["rt"], 0.5);
}

TEST_F(HeadlessTest, PressesDueInOneFrameEachClickTheirControlInThatFrameInFileOrder) {
    // 0.49 and 0.5 both fall in frame 30: each press is a tap with a finger of its own. The last
    // one comes with the fire finger down away from every control.
    const fs::path script = dir_ / "presses.txt";
    // In the third press the fire finger goes down in the same frame and stays down until 1.5, so
    // the press has to work beside a held finger.
    std::ofstream(script) << "at 0.49 press SlowMoToggle\nat 0.5 press infiniteAmmoBtn_v2\n"
                             "at 1 fire down\nat 1 press InfiniteAmmoToggle\nat 1.5 fire up\n";
    std::vector<std::string> args = baseArgs("presses");
    args.insert(args.end(), {"--scene", "AK47", "--script", script.string()});
    const RunResult r = run(args, "presses");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> toggles = select(readTrace(dir_ / "presses.jsonl"), "toggle");
    ASSERT_EQ(toggles.size(), 3u);
    // The press on infiniteAmmoBtn_v2 is reported as a toggle of InfiniteAmmoToggle, which is why
    // the names differ from the script. The frames are 0.49 * 60 = 29.4 rounded up to 30, then 30,
    // then 60.
    const std::pair<const char*, int> want[] = {
        {"SlowMoToggle", 30}, {"InfiniteAmmoToggle", 30}, {"InfiniteAmmoToggle", 60}};
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        EXPECT_EQ(toggles[i]["object"], want[i].first) << i;
        EXPECT_EQ(toggles[i]["f"], want[i].second) << i;
    }
    EXPECT_EQ(toggles[2]["on"], false) << "switched off again";
}

/// Damaged input of every kind: one line on standard error naming what and where, status 2.
TEST_F(HeadlessTest, DamagedInputEndsWithStatus2AndOneLineNamingIt) {
    // Two levels are missing here, the parent and the folder itself, so the request must be
    // refused and not met by creating both.
    const std::string missing = (dir_ / "nowhere" / "shots").string();
    const fs::path aFile = dir_ / "a-file";
    std::ofstream(aFile) << "x";
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after --headless, the settings and the trace
        std::string script;             // written to a file and passed with --script when set
        std::string message;            // SCRIPT stands for the script's file name
    };
    // In arguments and scripts \x1b is one raw byte; in the raw string messages it is four visible
    // characters, the escaped form that must be printed. The limits follow from a longest run of
    // 10000000 s: at 10000 fps that is 100000000000 frames, at 1 fps 10000000, and as a clock
    // reading 10000000000000000 ns. Recorded frames add up over lines: 9999999 passes alone, and 2
    // more on the second line go one over.
    const std::vector<Case> cases = {
        {"press of a control the scene lacks", {"--scene", "AK47"}, "at 0 tap\nat 0.5 press NoSuchButton\n",
         R"(SCRIPT:2: no control "NoSuchButton" in scene "AK47")"},
        {"press quoting what it read", {"--scene", "AK47"}, "at 0.5 press Bad\x1b[2J\n",
         R"(SCRIPT:1: no control "Bad\x1b[2J" in scene "AK47")"},
        {"call of a class the scene lacks", {"--scene", "AK47"}, "at 0.5 call NoSuchClass.Fire\n",
         R"(SCRIPT:1: no "NoSuchClass" in scene "AK47")"},
        {"call of an operation the class lacks", {"--scene", "9MMwArms"}, "at 0.5 call PistolScript2.Explode\n",
         R"(SCRIPT:1: "PistolScript2" has no operation "Explode")"},
        {"time no run reaches", {"--scene", "AK47"}, "at 99999999999999999999999 tap\n", "SCRIPT:1: the time must be at most"},
        {"seconds nan", {"--seconds", "nan"}, "", R"(--seconds expects a number of seconds from 0 to 10000000, got "nan")"},
        {"seconds inf", {"--seconds", "inf"}, "", R"(got "inf")"},
        {"seconds 1e300", {"--seconds", "1e300"}, "", R"(got "1e300")"},
        {"seconds negative", {"--seconds", "-1"}, "", R"(got "-1")"},
        {"seconds in hex", {"--seconds", "0x10"}, "", R"(got "0x10")"},
        {"frames negative", {"--frames", "-5"}, "", R"(--frames expects a whole number of frames, 0 or more, got "-5")"},
        {"frames beyond int64", {"--frames", "99999999999999999999"}, "", R"(got "99999999999999999999")"},
        {"frames beyond the longest run", {"--fps", "10000", "--frames", "100000000001"}, "",
         "--frames must be from 0 to 100000000000"},
        {"fps zero", {"--fps", "0"}, "", R"(--fps expects a whole number from 1 to 10000, got "0")"},
        {"fps in exponent form", {"--fps", "1e3"}, "", R"(got "1e3")"},
        {"fps too large", {"--fps", "99999999999"}, "", R"(got "99999999999")"},
        {"fps a word", {"--fps", "fast"}, "", R"(got "fast")"},
        {"seed negative", {"--seed", "-1"}, "", R"(--seed expects a whole number from 0 to 18446744073709551615, got "-1")"},
        {"screenshots below a missing folder", {"--screenshots", missing}, "",
         "--screenshots folder \"" + missing + "\" cannot be made"},
        {"screenshots on a file", {"--screenshots", aFile.string()}, "", "is not a folder"},
        {"ads quoting what it read", {"--ads", "fill\x1b[31m"}, "", R"(unknown answer "fill\x1b[31m")"},
        {"ads unit quoting what it read", {"--ads", "fail:a\nb"}, "", R"(the unit "a\x0ab")"},
        // A number no int holds, given to an operation that takes one.
        {"call with 1e30 for a whole number", {"--scene", "Categories_b"}, "at 0.5 call Categoriesb.LoadScene 1e30\n",
         R"(SCRIPT:1: "Categoriesb.LoadScene" takes a whole number from -2147483648 to 2147483647, got "1e30")"},
        {"call with nan for a whole number", {"--scene", "Categories_b"}, "at 0.5 call Categoriesb.LoadScene nan\n",
         R"(whole number from -2147483648 to 2147483647, got "nan")"},
        {"call with -inf for a whole number", {"--scene", "Categories_b"}, "at 0.5 call Categoriesb.LoadScene -inf\n",
         R"(got "-inf")"},
        // Frames of no length still run: a recording cannot ask for more than the longest run has.
        {"recorded frames beyond the longest run", {"--scene", "AK47", "--fps", "1"}, "at 0 frame 0 10000001\n",
         "SCRIPT:1: the recorded frames would be more than the longest run has (10000000 at 1 fps)"},
        {"recorded frames beyond it together", {"--scene", "AK47", "--fps", "1"},
         "at 0 frame 0 9999999\nat 0 frame 0 2\n", "SCRIPT:2: the recorded frames would be more"},
        {"a clock reading past the longest run", {"--scene", "AK47"}, "at 0 clock 9223372036854775807\n",
         R"(SCRIPT:1: "clock" expects readings in whole nanoseconds from 0 to 10000000000000000)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The checks sit in a shared helper, so a failure would show the same place for every row.
        // The row's name tells them apart.
        SCOPED_TRACE(c.name);
        // A new tag for each row keeps settings and traces of earlier rows out of the next run.
        const std::string tag = "case" + std::to_string(n++);
        std::vector<std::string> args = baseArgs(tag);
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string message = c.message;
        if (!c.script.empty()) {
            const fs::path script = dir_ / (tag + ".txt");
            // Binary mode writes the control bytes exactly as the row holds them.
            std::ofstream(script, std::ios::binary) << c.script;
            args.insert(args.end(), {"--script", script.string()});
            // The script's path depends on the test folder and is known only now. The 6 is the
            // length of SCRIPT; messages without the word, or with only a part of the text, stay
            // as they are.
            if (const auto at = message.find("SCRIPT"); at != std::string::npos) message.replace(at, 6, script.string());
        }
        expectOneLineError(run(args, tag), message);
    }
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));  // nothing made above the folder asked for
}

TEST_F(HeadlessTest, AScriptPathIsShownWithItsControlsEscaped) {
    const fs::path script = dir_ / "odd\nname\x1b[2J.txt";
    std::ofstream(script) << "at 0.5 press NoSuchButton\n";
    std::vector<std::string> args = baseArgs("odd");
    args.insert(args.end(), {"--scene", "AK47", "--script", script.string()});
    // The newline in the file name must appear as \x0a, or the error would be spread over two
    // lines.
    expectOneLineError(run(args, "odd"), (dir_ / "odd\\x0aname\\x1b[2J.txt").string() + ":1: no control");
}

/// A copy of the content folder to damage, in the test's own folder.
fs::path copyContent(const fs::path& dir) {
    // Tests change scene files, so they work on a copy; the folder named by RANGEDAY_CONTENT_DIR
    // is read by the other tests and must stay as it is.
    const fs::path content = dir / "content";
    fs::copy(RANGEDAY_CONTENT_DIR, content, fs::copy_options::recursive);
    return content;
}

TEST_F(HeadlessTest, ATemplateThatPlacesACopyOfItselfIsRefusedWithStatus2) {
    // The nuke screen's own component in its first model: each copy places the next as it is made.
    const fs::path content = copyContent(dir_);
    const fs::path nuke = content / "scenes" / "Nuke.json";
    json scene = json::parse(readFile(nuke));
    // The inner braces make one JSON object with two keys, added as a further component. The House
    // template then names House as its own prefab1, which closes the circle.
    scene["templates"]["House"]["components"].push_back({{"type", "myNukeScript"}, {"prefab1", "House"}});
    std::ofstream(nuke, std::ios::binary | std::ios::trunc) << scene.dump();
    std::vector<std::string> args = baseArgs("cycle");
    // Two frames are enough to bring the scene to life, and they bound the run should the circle
    // not be refused.
    args.insert(args.end(), {"--content", content.string(), "--scene", "Nuke", "--frames", "2"});
    const RunResult r = run(args, "cycle");
    expectOneLineError(r, nuke.string() + ": template \"House\": copies made while copies come to life nest deeper than 32");
}

TEST_F(HeadlessTest, AScreenshotFolderIsMadeOnlyAtTheLastLevel) {
    std::vector<std::string> args = baseArgs("shots");
    // The test folder already exists, so only the last level, shots, has to be made.
    args.insert(args.end(), {"--scene", "Demo", "--frames", "1", "--screenshots", (dir_ / "shots").string()});
    const RunResult r = run(args, "shots");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(dir_ / "shots"));
    EXPECT_TRUE(fs::is_empty(dir_ / "shots"));  // the probe that showed it writable is gone
}

TEST_F(HeadlessTest, AnActionThatFailsKeepsTheTraceAndSavesTheSettings) {
    const fs::path script = dir_ / "fail.txt";
    // The first action fails in frame 30, at 0.5 s. The back at 1 s would belong to frame 60 and
    // must not be reached, which the frame of the last event shows below.
    std::ofstream(script) << "at 0.5 press NoSuchButton\nat 1 back\n";
    std::vector<std::string> args = baseArgs("fail");
    args.insert(args.end(), {"--scene", "AK47", "--script", script.string()});
    const RunResult r = run(args, "fail");
    expectOneLineError(r, script.string() + ":1:");
    // The trace is read after a run that ended with status 2: it must still be complete, with the
    // error logged and quit as its last event.
    const std::vector<json> trace = readTrace(dir_ / "fail.jsonl");
    const auto errors = select(trace, "log", [](const json& e) { return e["level"] == "error"; });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["f"], 30);
    EXPECT_EQ(trace.back()["ev"], "quit");
    EXPECT_EQ(trace.back()["f"], 30);  // the run ends with the frame of the failed action
}

TEST_F(HeadlessTest, ADamagedSettingsFileIsReportedOnStandardErrorAndInTheTrace) {
    const fs::path settings = dir_ / "damaged-settings.json";
    // Broken JSON with a newline inside the key and no value. If the report quotes what it read,
    // the newline must not split the message into two lines.
    std::ofstream(settings) << "{\"a\nb\": ";
    const RunResult r = run({"--headless", "--scene", "Demo", "--frames", "2", "--settings", settings.string(),
                             "--events", (dir_ / "damaged.jsonl").string()},
                            "damaged");
    // Unlike the other damaged inputs this one does not end the run: the status is 0 and the
    // message is only a report.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // rfind with position 0 can match only at the beginning, so this is a test for the prefix.
    EXPECT_EQ(r.err.rfind("rangeday: settings file \"" + settings.string() + "\" is damaged", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("starting with defaults"), std::string::npos) << r.err;
    const std::vector<json> trace = readTrace(dir_ / "damaged.jsonl");
    ASSERT_FALSE(trace.empty());
    // The report must come first in the trace, ahead of the events of the scene.
    EXPECT_EQ(trace[0]["ev"], "log");
    EXPECT_EQ(trace[0]["level"], "error");
    // Both places carry the same text; standard error adds only the program's name in front and
    // the newline at the end.
    EXPECT_EQ("rangeday: " + trace[0]["text"].get<std::string>() + "\n", r.err);
    fs::path aside = settings;
    // The += appends to the file name itself, where / would have named a file inside a folder.
    aside += ".damaged-1";
    EXPECT_TRUE(fs::exists(aside));
}

}  // namespace
