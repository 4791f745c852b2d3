// The browser's front end: what the page's calls do to the engine, and what reaches the page.
#include "browser/web_game.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "browser/web_abi.h"
#include "engine/draw/draw_list.h"
#include "engine/core/engine.h"
#include "engine/base/quote.h"
#include "platform/ui.h"

namespace rd {
namespace {

namespace fs = std::filesystem;

struct FakeHost final : WebHost {
    std::vector<int> kinds;
    std::vector<std::string> urls;
    std::vector<int> measuredAt;  // the pixel heights the walk asked widths for
    void vibrate(int kind) override { kinds.push_back(kind); }
    void openUrl(std::string_view address) override { urls.emplace_back(address); }
    // A font whose letters are all half as wide as they are tall.
    float textWidth(std::string_view text, int pixelHeight) override {
        measuredAt.push_back(pixelHeight);
        return static_cast<float>(text.size()) * static_cast<float>(pixelHeight) * 0.5f;
    }
    float lineHeight(std::string_view, int pixelHeight) override {
        return static_cast<float>(pixelHeight) * 1.17f;
    }
};

class WebGameTest : public ::testing::Test {
protected:
    static constexpr int kW = 400, kH = 800;

    void SetUp() override {
        // The process in the name too: another checkout may run the same tests at the same time.
        data_ = fs::temp_directory_path() /
                ("rangeday-web-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data_);
        fs::create_directories(data_);
    }
    void TearDown() override { fs::remove_all(data_); }

    /// Starts the game on the checkout's content with the trace kept; the status.
    int start() {
        WebStart s;
        s.width = kW;
        s.height = kH;
        s.pixelRatio = 2.0f;
        s.seed = 5;
        s.utcSeconds = 1'767'225'600;  // 2026-01-01T00:00:00Z
        s.utcOffsetSeconds = 3600;
        s.trace = true;
        s.contentDir = RANGEDAY_CONTENT_DIR;
        s.dataDir = data_.string();
        return game_.start(s, err_);
    }
    Engine& engine() { return *game_.engine(); }
    Input& input() { return engine().input(); }

    /// The trace events of kind `ev` since the start.
    std::vector<nlohmann::json> traced(const std::string& ev) {
        std::vector<nlohmann::json> out;
        std::istringstream lines{std::string(game_.traceText())};
        for (std::string line; std::getline(lines, line);) {
            auto j = nlohmann::json::parse(line);
            if (j["ev"] == ev) out.push_back(j);
        }
        return out;
    }

    fs::path data_;
    FakeHost host_;
    std::ostringstream err_;  // outlives the game, which may write to it until it goes
    WebGame game_{host_};
};

TEST_F(WebGameTest, StartsOnTheFirstSceneWithTheDevicesClock) {
    ASSERT_EQ(start(), 0) << err_.str();
    EXPECT_EQ(engine().activeIndex(), 0);
    EXPECT_EQ(game_.sceneName(), engine().nameAt(0));
    EXPECT_DOUBLE_EQ(engine().app().utcNow(), 1'767'225'600.0);
    EXPECT_DOUBLE_EQ(engine().app().localNow(), 1'767'225'600.0 + 3600);
    game_.frame(5000.0);
    EXPECT_FALSE(traced("scene_loaded").empty());
    game_.clearTrace();
    EXPECT_TRUE(game_.traceText().empty());
    // A second start is refused in one line; the running game goes on.
    std::ostringstream again;
    EXPECT_EQ(game_.start(WebStart{}, again), 2);
    EXPECT_EQ(again.str(), "rangeday: the game has started already\n");
    EXPECT_TRUE(game_.started());
}

TEST_F(WebGameTest, EachFrameAndResizeLeavesThePictureAtDevicePixels) {
    EXPECT_TRUE(game_.drawList().empty());
    ASSERT_EQ(start(), 0);
    game_.frame(0.0);
    DrawList list;
    const auto read = [&] {
        const std::string_view bytes = game_.drawList();
        return deserialise(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), list);
    };
    ASSERT_TRUE(read());
    EXPECT_EQ(list.width, kW * 2);
    EXPECT_EQ(list.height, kH * 2);
    EXPECT_FALSE(list.commands.empty());
    // The labels were fitted with the page's measure, and drawn.
    EXPECT_FALSE(host_.measuredAt.empty());
    EXPECT_TRUE(std::any_of(list.commands.begin(), list.commands.end(),
                            [](const DrawCommand& c) { return c.op == DrawOp::Text; }));
    // Turned to landscape before the first tap: the picture is there at once, at the new size.
    game_.resize(kH, kW, 1.5f);
    ASSERT_TRUE(read());
    EXPECT_EQ(list.width, kH * 3 / 2);
    EXPECT_EQ(list.height, kW * 3 / 2);
}

TEST_F(WebGameTest, StartsOnTheSceneAskedForOrSaysItIsUnknown) {
    WebStart s;
    s.contentDir = RANGEDAY_CONTENT_DIR;
    s.dataDir = data_.string();
    s.scene = "No Such Scene";
    EXPECT_EQ(game_.start(s, err_), 2);
    EXPECT_EQ(err_.str(), "rangeday: unknown scene " + quote("No Such Scene") + "\n");
    EXPECT_FALSE(game_.started());
    s.scene = "AK47";
    ASSERT_EQ(game_.start(s, err_), 0) << err_.str();
    EXPECT_EQ(game_.sceneName(), "AK47");
}

TEST_F(WebGameTest, MissingContentIsOneLineAndNoGame) {
    WebStart s;
    s.contentDir = (data_ / "nothing").string();
    s.dataDir = data_.string();
    EXPECT_EQ(game_.start(s, err_), 2);
    EXPECT_FALSE(game_.started());
    const std::string e = err_.str();
    EXPECT_EQ(e.rfind("rangeday: ", 0), 0u) << e;
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
    game_.frame(16.0);  // harmless without a game
    game_.pointer(0, PointerPhase::Down, 1, 1);
    EXPECT_FALSE(game_.back());
}

TEST_F(WebGameTest, FramesTakeTheirLengthFromTheTimestamps) {
    ASSERT_EQ(start(), 0);
    struct Step {
        double ms;
        std::int64_t realNs;  // the engine's real time after the frame
    };
    // The first frame lasts nothing; a long gap (a tab in the background) is one capped step; a
    // timestamp going back counts as no time.
    const Step steps[] = {{10'000.0, 0},
                          {10'016.5, 16'500'000},
                          {10'033.0, 33'000'000},
                          {20'000.0, 33'000'000 + WebGame::kMaxFrameNs},
                          {19'990.0, 33'000'000 + WebGame::kMaxFrameNs}};
    for (const Step& s : steps) {
        game_.frame(s.ms);
        EXPECT_EQ(engine().time().realNs(), s.realNs) << "at " << s.ms << " ms";
    }
    // Code that paces frames reads a clock that never stands behind the frame's time.
    EXPECT_GE(engine().display().clock().nowNs(), engine().time().realNs());
}

TEST_F(WebGameTest, PointersAreFingersAndHoldFire) {
    ASSERT_EQ(start(), 0);
    game_.frame(0.0);
    game_.pointer(WebGame::kMouseFinger, PointerPhase::Down, 200, 200);
    ASSERT_EQ(input().touchCount(), 1);
    EXPECT_FLOAT_EQ(input().touch(0).x, 0.5f);
    EXPECT_FLOAT_EQ(input().touch(0).y, 0.25f);
    EXPECT_TRUE(input().pointerHeld());
    game_.frame(16.0);
    EXPECT_TRUE(input().button("Fire1"));

    // A second finger, moved, lifted: the first still holds the trigger.
    game_.pointer(7, PointerPhase::Down, 100, 400);
    game_.frame(24.0);
    game_.pointer(7, PointerPhase::Move, 300, 600);
    EXPECT_FLOAT_EQ(input().touches().back().x, 0.75f);
    EXPECT_FLOAT_EQ(input().touches().back().y, 0.75f);
    game_.pointer(7, PointerPhase::Up, 300, 600);
    game_.pointer(9, PointerPhase::Move, 10, 10);  // a finger that is not down moves nothing
    game_.frame(32.0);
    EXPECT_TRUE(input().button("Fire1"));
    EXPECT_EQ(input().touchCount(), 1);

    // A cancelled pointer (the browser took the gesture) lifts like one let go.
    game_.pointer(WebGame::kMouseFinger, PointerPhase::Cancel, 0, 0);
    EXPECT_FALSE(input().pointerHeld());
    game_.frame(48.0);
    game_.frame(64.0);
    EXPECT_FALSE(input().button("Fire1"));
    EXPECT_EQ(input().touchCount(), 0);
}

TEST_F(WebGameTest, KeysAndTheMotionSensorAsInTheWindow) {
    ASSERT_EQ(start(), 0);
    game_.frame(0.0);
    game_.key(WebKey::Space, true);
    game_.key(WebKey::Space, true);  // a held key repeats: still one press
    EXPECT_TRUE(input().pointerHeld());
    game_.frame(16.0);
    EXPECT_TRUE(input().button("Fire1"));
    game_.key(WebKey::Space, false);
    game_.frame(32.0);
    game_.frame(48.0);
    EXPECT_FALSE(input().button("Fire1"));

    game_.key(WebKey::Up, true);
    game_.key(WebKey::Left, true);
    EXPECT_FLOAT_EQ(input().scrollDelta().x, 1.0f);
    EXPECT_FLOAT_EQ(input().scrollDelta().y, 1.0f);
    game_.frame(64.0);

    // S and the shake button: the window's shake, for exactly one frame.
    game_.key(WebKey::S, true);
    game_.frame(80.0);
    EXPECT_FLOAT_EQ(input().acceleration().z, -WebGame::kShakeG);
    game_.frame(96.0);
    EXPECT_FLOAT_EQ(input().acceleration().z, -1.0f);

    game_.motion(0.5f, -0.25f, -2.0f);
    EXPECT_FLOAT_EQ(input().acceleration().x, 0.5f);
    EXPECT_FLOAT_EQ(input().acceleration().y, -0.25f);
    EXPECT_FLOAT_EQ(input().acceleration().z, -2.0f);

    game_.key(WebKey::Escape, false);
    EXPECT_TRUE(input().backReleased());
}

TEST_F(WebGameTest, BackGoesBackAScreenButLeavesTheFirstMenuPageToTheBrowser) {
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(game_.back());
    EXPECT_TRUE(input().backReleased());
    ASSERT_EQ(engine().loadNow("Categories_b"), "");
    game_.frame(0.0);
    game_.frame(16.0);
    ASSERT_FALSE(input().backReleased());
    EXPECT_FALSE(game_.back());
    EXPECT_FALSE(input().backReleased());
}

TEST_F(WebGameTest, ControlsAreFoundByName) {
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(engine().loadNow("Categories_b"), "");
    float box[4] = {};
    ASSERT_TRUE(game_.controlBox("PrivacyButton", box));
    const UiControl* c = engine().find("PrivacyButton")->getComponent<UiControl>();
    EXPECT_EQ(box[0], c->x);
    EXPECT_EQ(box[3], c->h);
    EXPECT_GT(box[2], 0.0f);
    EXPECT_FALSE(game_.controlBox("NoSuchButton", box));
    // A tap aimed at a control not yet shown is lost: none is found until it is.
    engine().find("PrivacyButton")->setActive(false);
    EXPECT_FALSE(game_.controlBox("PrivacyButton", box));
    engine().find("PrivacyButton")->setActive(true);
    engine().find("PrivacyButton")->getComponent<UiControl>()->interactable = false;
    EXPECT_FALSE(game_.controlBox("PrivacyButton", box));
}

TEST_F(WebGameTest, HapticsAndAddressesReachThePage) {
    ASSERT_EQ(start(), 0);
    engine().haptics().pulse(HapticKind::Selection);
    engine().haptics().pulse(HapticKind::HeavyImpact);
    engine().haptics().stopAll();
    EXPECT_EQ(host_.kinds, (std::vector<int>{0, 3, WebHost::kStopVibration}));
    EXPECT_TRUE(engine().app().openURL("https://example.org/privacy"));
    EXPECT_FALSE(engine().app().openURL("javascript:alert(1)"));  // the engine refuses it
    EXPECT_EQ(host_.urls, (std::vector<std::string>{"https://example.org/privacy"}));
}

TEST_F(WebGameTest, HidingThePageSavesTheSettingsIntoTheDataFolder) {
    ASSERT_EQ(start(), 0);
    game_.frame(0.0);
    engine().settings().setInt("WebProbe", 41);
    game_.pause(true);
    EXPECT_TRUE(engine().paused());
    std::ifstream in(data_ / "settings.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"WebProbe\": 41"), std::string::npos) << text;
    game_.pause(false);
    EXPECT_FALSE(engine().paused());
}

TEST_F(WebGameTest, ADamagedStoredSettingIsReportedAndTheGameGoesOnWithDefaults) {
    std::ofstream(data_ / "settings.json") << "{\"ScrollPos\": ";
    ASSERT_EQ(start(), 0);
    EXPECT_NE(err_.str().find("is damaged"), std::string::npos) << err_.str();
    EXPECT_FALSE(engine().settings().hasKey("ScrollPos"));
    game_.frame(0.0);
    EXPECT_FALSE(traced("log").empty());
}

TEST_F(WebGameTest, AudioRendersAtMostItsBufferAtTheRateGivenBeforeStart) {
    game_.startAudio(44100);
    ASSERT_EQ(start(), 0);
    game_.startAudio(22050);
    EXPECT_EQ(game_.audioRate(), 44100);
    EXPECT_EQ(game_.renderAudio(128), 128);
    EXPECT_EQ(game_.renderAudio(1 << 20), WebGame::kMaxAudioFrames);
    EXPECT_EQ(game_.renderAudio(-5), 0);
}

TEST_F(WebGameTest, ShotsAreHeardInTheSamplesThePagePulls) {
    ASSERT_EQ(start(), 0);
    if (!engine().audio().output()) GTEST_SKIP() << "this build has no mixer in the core yet";
    ASSERT_EQ(engine().loadNow("AK47"), "");
    // Silence before the trigger; then a burst, its samples pulled as the page does, a frame's
    // worth after each frame.
    float before = 0.0f, during = 0.0f;
    auto pull = [&](float& peak) {
        const int n = game_.renderAudio(800);  // 60 frames a second at 48 kHz
        for (int i = 0; i < n * 2; ++i) peak = std::max(peak, std::abs(game_.audioBuffer()[i]));
    };
    double ms = 0.0;
    for (int f = 0; f < 10; ++f, ms += 1000.0 / 60) {
        game_.frame(ms);
        pull(before);
    }
    game_.key(WebKey::Space, true);
    for (int f = 0; f < 30; ++f, ms += 1000.0 / 60) {
        game_.frame(ms);
        pull(during);
    }
    EXPECT_LT(before, 1e-3f);
    EXPECT_GT(during, 0.05f);
    EXPECT_LT(during, 1.0f);
}

TEST_F(WebGameTest, TheAdCardShowsTheAdOnScreenAndTakesItsTaps) {
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(game_.adCard().empty());
    EXPECT_FALSE(game_.adTap(true));
    auto ad = engine().ads().makeLoadedInterstitial("AndroidAdmobFSID");
    ad->Show();
    game_.frame(0.0);
    const std::string card(game_.adCard());
    EXPECT_EQ(card, ad->headline() + "\nAndroidAdmobFSID");
    EXPECT_TRUE(game_.adTap(false));
    game_.frame(16.0);
    EXPECT_TRUE(game_.adCard().empty());
}

}  // namespace
}  // namespace rd

// The page's imports, for the C interface's test: what the module asked of the page.
namespace {
std::vector<int> gVibrated;
std::vector<std::string> gOpened;
}  // namespace

extern "C" void rd_host_vibrate(int kind) {
    gVibrated.push_back(kind);
}
extern "C" void rd_host_open_url(const char* address, int length) {
    gOpened.emplace_back(address, static_cast<std::size_t>(length));
}
extern "C" double rd_host_text_width(const char*, int length, int pixelHeight) {
    return length * pixelHeight * 0.5;
}
extern "C" double rd_host_line_height(const char*, int, int pixelHeight) {
    return pixelHeight * 1.17;
}

namespace rd {
namespace {

// The module's one game, through its exports: out-of-range calls are dropped, and before a
// successful start (here: no /content folder) every export is harmless.
TEST(WebAbi, ExportsForwardOnlyWhatTheGameReads) {
    testing::internal::CaptureStderr();
    const int status = rd_start(320, 480, 3.0, 0, 9, 0.0, 0, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    if (fs::exists("/content/build.json")) GTEST_SKIP() << "this machine has a /content folder";
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err.rfind("rangeday: ", 0), 0u) << err;
    rd_frame(16.0);
    rd_pointer(0, 9, 1.0, 1.0);
    rd_key(99, 1);
    rd_motion(0, 0, -1);
    rd_shake();
    rd_resize(100, 100, 1.0);
    EXPECT_EQ(rd_back(), 0);
    rd_pause(1);
    EXPECT_EQ(rd_scene_name_length(), 0);
    std::memcpy(rd_scratch(), "PlayButton", 10);
    EXPECT_EQ(rd_control_box(10), nullptr);
    EXPECT_EQ(rd_control_box(kWebScratchBytes + 1), nullptr);
    EXPECT_EQ(rd_draw_list_length(), 0);
    EXPECT_EQ(rd_audio_start(48000), WebGame::kMaxAudioFrames);
    EXPECT_EQ(rd_audio_render(64), 64);
    EXPECT_EQ(rd_audio_buffer()[0], 0.0f);
    EXPECT_EQ(rd_trace_length(), 0);
    EXPECT_EQ(rd_ad_card_length(), 0);
    EXPECT_EQ(rd_ad_tap(1), 0);
    EXPECT_EQ(rd_banner_showing(), 0);
    EXPECT_TRUE(gVibrated.empty());
    EXPECT_TRUE(gOpened.empty());
}

}  // namespace
}  // namespace rd
