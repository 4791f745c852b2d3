// A window run recorded with --record, played again headless: the replay's trace is the window's,
// event for event. The window runs on SDL's dummy drivers and gets its input from events pushed
// in given frames, as a player's would arrive.
#include <gtest/gtest.h>

#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/script.h"
#include "desktop/desktop_app.h"
#include "desktop/recorder.h"

namespace rd {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 450;   // the window's size in these runs (--size)
constexpr int kHeight = 800;

std::vector<std::string> traceLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        // Pictures are the window's alone.
        if (line.find("\"ev\":\"screenshot\"") == std::string::npos && line.find("screenshot saved") == std::string::npos)
            lines.push_back(line);
    return lines;
}

/// The seed the recording's replay command gives.
std::optional<std::uint64_t> replaySeed(const std::string& script) {
    const std::string flag = " --seed ";
    const std::size_t at = script.find(flag);
    if (at == std::string::npos) return std::nullopt;
    return std::stoull(script.substr(at + flag.size()));
}

SDL_Event mouseButton(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, int dx) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    return e;
}

SDL_Event key(bool down, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

SDL_Event quitEvent() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A real environment variable is what the window checks for (it refuses to draw
        // nowhere unless asked to by name).
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        dir_ = fs::temp_directory_path() / ("rangeday-recorder-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    RunOptions baseOptions() const {
        RunOptions o;
        o.content = RANGEDAY_CONTENT_DIR;
        o.now = "2026-01-19T12:00:00";
        o.seed = 7;
        o.width = kWidth;
        o.height = kHeight;
        return o;
    }

    /// Records a window run fed `input` (events by frame), replays it headless and expects the
    /// same trace. Returns the recorded script's text.
    std::string recordAndReplay(RunOptions window, const std::map<std::int64_t, std::vector<SDL_Event>>& input) {
        window.settings = dir_ / "window" / "settings.json";
        window.events = (dir_ / "window.jsonl").string();
        window.record = dir_ / "run.txt";
        window.frames = 600;  // a safety net: the input ends the run well before
        fs::create_directories(fs::path(window.settings).parent_path());
        DesktopHooks hooks;
        hooks.beforeEvents = [&input](std::int64_t frame) {
            if (auto it = input.find(frame); it != input.end())
                for (SDL_Event e : it->second) SDL_PushEvent(&e);
        };
        std::ostringstream windowErr;
        const int windowStatus = runDesktop(window, windowErr, hooks);
        EXPECT_EQ(windowStatus, 0) << windowErr.str();
        if (windowStatus != 0) return {};
        std::ifstream in(window.record);
        const std::string script{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

        // The window's shape lays the controls out: the replay is run in it.
        EXPECT_NE(script.find(" --size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " "),
                  std::string::npos)
            << script.substr(0, 300);
        RunOptions replay = baseOptions();
        replay.seed = replaySeed(script);  // as the recording's command says
        EXPECT_TRUE(replay.seed) << script.substr(0, 300);
        if (window.seed) {
            EXPECT_EQ(replay.seed, window.seed) << "the seed asked for";
        }
        replay.now = window.now;
        replay.headless = true;
        replay.scene = window.scene;
        replay.ads = window.ads;
        replay.vsync = window.vsync;
        replay.script = window.record;
        replay.settings = dir_ / "replay-settings.json";
        std::error_code ec;
        if (fs::exists(Recorder::settingsCopyOf(window.record)))
            fs::copy_file(Recorder::settingsCopyOf(window.record), replay.settings, ec);
        replay.events = (dir_ / "replay.jsonl").string();
        std::ostringstream replayErr;
        EXPECT_EQ(runHeadless(replay, replayErr), 0) << replayErr.str();

        const std::vector<std::string> recorded = traceLines(dir_ / "window.jsonl");
        const std::vector<std::string> replayed = traceLines(dir_ / "replay.jsonl");
        EXPECT_GT(recorded.size(), 10u) << "the window wrote its trace";
        const std::size_t n = std::min(recorded.size(), replayed.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (recorded[i] != replayed[i]) {
                ADD_FAILURE() << "event " << i << " differs:\n  window: " << recorded[i] << "\n  replay: " << replayed[i];
                break;
            }
        }
        EXPECT_EQ(recorded.size(), replayed.size()) << "events in the window and in the replay";
        return script;
    }

    fs::path dir_;
};

TEST_F(RecorderTest, AWeaponScreenPlayedWithMouseKeysAndFocusReplaysToTheSameTrace) {
    RunOptions o = baseOptions();
    o.scene = "AK47";
    const int cx = kWidth / 2, cy = kHeight / 2;
    const std::string script = recordAndReplay(
        o, {
               {5, {mouseButton(true, cx, cy)}},
               {8, {mouseMotion(cx + 20, cy + 5, 20)}},
               {30, {mouseButton(false, cx + 20, cy + 5)}},
               {31, {mouseButton(true, cx, cy), mouseButton(false, cx, cy)}},  // a click inside one frame
               {40, {key(true, SDLK_s), key(false, SDLK_s)}},
               {45, {key(true, SDLK_SPACE)}},
               {70, {key(false, SDLK_SPACE)}},
               {75, {focus(false)}},
               {85, {focus(true)}},
               {95, {key(true, SDLK_ESCAPE), key(false, SDLK_ESCAPE)}},  // back to the menu page
               {110, {mouseButton(true, cx, cy)}},
               {112, {mouseButton(false, cx, cy)}},
               {150, {quitEvent()}},
           });
    // It reads as a script and holds what was played.
    for (const char* what : {"button Fire1 down", "touch 0 ", "lift 0", "pointer down", "accel 0 0 -3.5", "back",
                             "pause", "resume", " frame ", "loaded AK47", " quit"})
        EXPECT_NE(script.find(what), std::string::npos) << "the recording has \"" << what << "\"";
    EXPECT_EQ(parseScript(script, "run.txt").error, "");
}

TEST_F(RecorderTest, TheComfortOptionsChangeNothingTheReplayWithoutThemSees) {
    RunOptions o = baseOptions();
    o.scene = "Nuke";
    o.reducedFlashing = true;
    o.noShake = true;
    const std::string script = recordAndReplay(o, {
                                                      {5, {key(true, SDLK_F2)}},  // the options page
                                                      {8, {key(true, SDLK_1)}},
                                                      {10, {key(true, SDLK_F2)}},
                                                      {20, {mouseButton(true, kWidth / 2, kHeight * 3 / 4)}},
                                                      {22, {mouseButton(false, kWidth / 2, kHeight * 3 / 4)}},
                                                      {240, {quitEvent()}},
                                                  });
    EXPECT_NE(script.find("touch 0 0.5 0.75"), std::string::npos) << "the NUKE button pressed";
    EXPECT_EQ(script.find("F2"), std::string::npos);
    // The button acts as the mouse lets go of it, in the window and in the replay alike.
    std::vector<std::string> clicks;
    for (const std::string& line : traceLines(dir_ / "window.jsonl"))
        if (line.find("\"ev\":\"click\",\"object\":\"NukeButton\"") != std::string::npos)
            clicks.push_back(line);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].rfind("{\"f\":22,", 0), 0u) << clicks[0];
}

// On the first page the back key quits, but while the consent dialog covers it the key only
// closes the dialog (a player leaving the dialog must not lose the game).
TEST_F(RecorderTest, TheBackKeyOnTheFirstPageClosesItsDialogBeforeItQuits) {
    RunOptions o = baseOptions();
    o.scene = "Categories_b";
    const int px = static_cast<int>(kWidth * 0.80f), py = static_cast<int>(kHeight * 0.875f);  // "Privacy"
    recordAndReplay(o, {
                           {5, {mouseButton(true, px, py)}},
                           {6, {mouseButton(false, px, py)}},
                           {30, {key(true, SDLK_ESCAPE), key(false, SDLK_ESCAPE)}},
                           {60, {key(true, SDLK_ESCAPE), key(false, SDLK_ESCAPE)}},
                       });
    std::string quit;
    bool dialog = false;
    for (const std::string& line : traceLines(dir_ / "window.jsonl")) {
        if (line.find("\"ev\":\"quit\"") != std::string::npos) quit = line;
        if (line.find("consent") != std::string::npos) dialog = true;
    }
    EXPECT_TRUE(dialog) << "the Privacy button opened the consent dialog";
    // The quit carries the last frame that ran, the one before the key.
    EXPECT_NE(quit.find("\"f\":59,"), std::string::npos) << "the second back key quits, not the first: " << quit;
}

TEST_F(RecorderTest, AScreenThatPacesItselfOnTheLiveClockReplaysToTheSameTrace) {
    RunOptions o = baseOptions();
    o.scene = "SMG";  // its camera holds the frames to their rate, sleeping and spinning
    o.vsync = 2;  // 60 Hz / 2 is no rate of its own: the camera paces itself
    const std::string script = recordAndReplay(o, {
                                                      {10, {key(true, SDLK_SPACE)}},
                                                      {60, {key(false, SDLK_SPACE)}},
                                                      {90, {quitEvent()}},
                                                  });
    EXPECT_NE(script.find(" clock "), std::string::npos) << "the live clock's readings are in the recording";
}

TEST_F(RecorderTest, AWindowRunWithoutASeedRecordsTheFreshOneItTook) {
    // Each game in the window plays other takes and pitches; its recording replays the same.
    RunOptions o = baseOptions();
    o.seed.reset();
    o.scene = "AK47";
    const std::map<std::int64_t, std::vector<SDL_Event>> input = {
        {10, {mouseButton(true, kWidth / 2, kHeight / 2)}},
        {40, {mouseButton(false, kWidth / 2, kHeight / 2)}},
        {50, {quitEvent()}},
    };
    const std::optional<std::uint64_t> first = replaySeed(recordAndReplay(o, input));
    const std::optional<std::uint64_t> second = replaySeed(recordAndReplay(o, input));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second) << "two runs, two seeds";
}

TEST_F(RecorderTest, ARecordingOrTraceThatCannotBeWrittenStopsTheRunWithOneLine) {
    const fs::path nowhere = dir_ / "no-such-folder" / "file";
    for (const bool trace : {false, true}) {
        RunOptions o = baseOptions();
        o.scene = "AK47";
        o.frames = 2;
        o.settings = dir_ / "settings.json";
        if (trace) o.events = nowhere.string();
        else o.record = nowhere;
        std::ostringstream err;
        EXPECT_EQ(runDesktop(o, err), 2);
        const std::string said = err.str();
        EXPECT_NE(said.find(nowhere.string()), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

TEST_F(RecorderTest, TheLaunchWithItsAdAnswersReplaysToTheSameTrace) {
    RunOptions o = baseOptions();
    o.ads = "fill@0.3";
    o.now = "2026-01-19T21:00:00+09:00";  // the replay's command keeps the clock's zone
    const int cx = kWidth / 2, cy = kHeight / 2;
    const std::string script = recordAndReplay(o, {
                                                      {40, {mouseButton(true, cx, cy)}},
                                                      {42, {mouseButton(false, cx, cy)}},
                                                      {90, {mouseButton(true, cx, cy / 2)}},
                                                      {92, {mouseButton(false, cx, cy / 2)}},
                                                      {140, {quitEvent()}},
                                                  });
    EXPECT_NE(script.find("answer "), std::string::npos) << "the ad answers are in the recording";
    EXPECT_NE(script.find(" --now 2026-01-19T21:00:00+09:00 "), std::string::npos) << script.substr(0, 300);
}

}  // namespace
}  // namespace rd
