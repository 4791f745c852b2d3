// The pistol screen on the authored 9MMwArms scene: one shot per tap, the anatomy of a shot, the
// dry pull and its automatic reload, infinite ammunition, slow motion, explosions, navigation.
#include "weapons/other/PistolScript2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ads/AdController2.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/segment_display.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

using nlohmann::json;

// A delayed action runs on the first frame at or after its due time, so the checks accept a delay
// from its nominal length up to one frame more. kEps absorbs rounding in the sums of frame times.
constexpr double kFrame = 1.0 / 60.0;
constexpr double kEps = 1e-6;

class PistolTest : public testing::GameFixture {
protected:
    void SetUp() override { load("9MMwArms"); }

    // Looks the component up on each call instead of keeping a pointer, and dereferences the
    // result, so it may be used just while the pistol is in the scene.
    PistolScript2& pistol() { return *find<PistolScript2>(); }

    /// Sets the magazine size and runs the first frame (which fills the magazine from it).
    void start(int clipSize) {
        pistol().clipSize = clipSize;
        frame();
    }
    /// One tap, then `gap` more frames without a finger.
    void tapThen(int gap = 10) {
        // The tap takes effect in the frame that follows it. The default gap of 10 frames then
        // outlasts the fire clip of about seven, so tests that do not care about quick taps are
        // not affected by it.
        tap();
        frame();
        frames(gap);
    }
    void taps(int n, int gap = 10) {
        for (int i = 0; i < n; ++i) tapThen(gap);
    }

    std::vector<json> oneShots(const std::string& clip) const {
        return events("sound", {{"op", "oneshot"}, {"clip", clip}});
    }
    std::size_t shots() const { return oneShots("9mm_shot").size(); }
    std::size_t dryClicks() const { return oneShots("9mm_dry").size(); }
    std::vector<json> reloadClips() const { return events("anim", {{"op", "play"}, {"clip", "9MM_reload"}}); }
    std::string shown() { return engine().findComponent<SegmentDisplay>()->text(); }
    Toggle& slowMoToggle() { return *pistol().slowMoBtn_v2; }

    // t is game time, which slows with the time scale, and rt is real time. Compare t with
    // gameSeconds() and rt with realSeconds(), above all in slow motion.
    static double t(const json& e) { return e["t"].get<double>(); }
    static double rt(const json& e) { return e["rt"].get<double>(); }

    int copiesNamed(const std::string& name) {
        int n = 0;
        // A destroyed object can still be in the scene's list, so it must be skipped or a finished
        // effect would count as present.
        for (const auto& o : engine().activeScene()->objects())
            if (o->name() == name && !o->destroyed()) ++n;
        return n;
    }

    /// Index in the trace of the first event of a kind with the given fields, or -1.
    long indexOf(const std::string& ev, const json& match) const {
        const auto& all = trace();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].value("ev", "") != ev) continue;
            bool ok = true;
            // The key is tested before it is read, because indexing a const json object with a
            // missing key is undefined. A missing field counts as a mismatch.
            for (auto it = match.begin(); it != match.end(); ++it)
                if (!all[i].contains(it.key()) || all[i][it.key()] != it.value()) ok = false;
            if (ok) return static_cast<long>(i);
        }
        return -1;
    }
};

TEST_F(PistolTest, ScreenOpensWithFullMagazineAndBackgroundLoop) {
    frame();
    EXPECT_EQ(shown(), "15");
    EXPECT_EQ(pistol().currentammo, 15);
    EXPECT_FALSE(pistol().slideLock);
    EXPECT_EQ(engine().time().targetFrameRate(), 60);
    EXPECT_EQ(count("display_sleep", {{"timeout", -1}}), 1u);
    const auto loops = events("sound", {{"op", "play"}, {"source", "BackgroundAudio"}});
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_TRUE(loops[0]["loop"].get<bool>());
}

TEST_F(PistolTest, OneShotPerTapAndHoldingFiresNothingMore) {
    start(15);
    tapThen();
    EXPECT_EQ(shots(), 1u);

    fireDown();
    // 90 frames are 1.5 s, so a repeat at the end of the clip would have shown several times over.
    frames(90);  // long past the fire clip: a held finger does not repeat
    EXPECT_EQ(shots(), 2u);
    fireUp();
    frame();
    EXPECT_EQ(shots(), 2u);

    tapThen();
    EXPECT_EQ(shots(), 3u);
    // Two taps and one long hold make three shots, so 15 becomes 12.
    EXPECT_EQ(pistol().currentammo, 12);
    EXPECT_EQ(shown(), "12");
    EXPECT_EQ(pistol().timesPressed, 3);
}

TEST_F(PistolTest, AShotFlashesSmokesAndThrowsAPooledShell) {
    start(15);
    // Clears what the opening of the screen traced, so that the counts of one below belong to this
    // shot.
    clearTrace();
    tapThen(30);

    const auto shot = oneShots("9mm_shot");
    ASSERT_EQ(shot.size(), 1u);
    const double t0 = t(shot[0]);
    EXPECT_EQ(shot[0]["volume"], 1);
    EXPECT_EQ(shot[0]["source"], "FireAudio");
    // The pitch is drawn afresh for a shot, so the range is checked and not a value. The small
    // margin allows for float rounding at its ends.
    const float pitch = shot[0]["pitch"].get<float>();
    EXPECT_GE(pitch, 0.91f - 1e-5f);
    EXPECT_LE(pitch, 1.09f + 1e-5f);
    EXPECT_EQ(count("haptic", {{"kind", "medium"}}), 1u);

    // The clip is stopped and started again at the authored speed.
    const long stop = indexOf("anim", {{"op", "stop"}});
    const long play = indexOf("anim", {{"op", "play"}, {"clip", "9MM_fire"}, {"speed", 1.1}});
    ASSERT_GE(stop, 0);
    // The stop must come first, or it would end the clip that has just begun.
    EXPECT_GT(play, stop);

    // Flash for 0.03 s, then the puff of smoke as it goes out.
    const auto on = events("active", {{"object", "MuzzleFlash"}, {"on", true}});
    const auto off = events("active", {{"object", "MuzzleFlash"}, {"on", false}});
    ASSERT_EQ(on.size(), 1u);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_NEAR(t(on[0]), t0, kEps);
    // 0.03 s is 1.8 frames, so the flash goes out on the second frame after the shot, at about
    // 0.033 s.
    EXPECT_GE(t(off[0]) - t0, 0.03 - kEps);
    EXPECT_LT(t(off[0]) - t0, 0.03 + kFrame);
    const auto smoke = events("particles", {{"object", "MuzzleSmoke"}, {"op", "emit"}});
    ASSERT_EQ(smoke.size(), 1u);
    EXPECT_EQ(smoke[0]["count"], 3);
    // The smoke shares the frame in which the flash goes out, so it must follow from that step and
    // not from a timer of its own.
    EXPECT_NEAR(t(smoke[0]), t(off[0]), kEps);

    // The shell comes from the pool after the ejection delay with the normal push, and goes
    // back 0.25 s later.
    const auto spawn = events("pool", {{"op", "spawn"}, {"template", "Shell9mm"}});
    const auto back = events("pool", {{"op", "despawn"}, {"template", "Shell9mm"}});
    ASSERT_EQ(spawn.size(), 1u);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_GE(t(spawn[0]) - t0, 0.02 - kEps);
    EXPECT_LT(t(spawn[0]) - t0, 0.02 + kFrame);
    EXPECT_GE(t(back[0]) - t(spawn[0]), 0.25 - kEps);
    EXPECT_LT(t(back[0]) - t(spawn[0]), 0.25 + kFrame);
    // A spawned shell has a name of its own, taken from the event, which ties the force and torque
    // below to this very shell.
    const std::string shellName = spawn[0]["object"];
    EXPECT_EQ(count("physics", {{"op", "force"}, {"object", shellName}, {"value", {60, 70, 0}}}), 1u);
    EXPECT_EQ(count("physics", {{"op", "torque"}, {"object", shellName}, {"value", {500, 20, 800}}}), 1u);

    // The dropped shell is heard 0.3 s after the shot, quietly, on the one source.
    std::vector<json> drops;
    // Which of the three clips sounds is not fixed, so their events are gathered together and
    // exactly one is expected.
    for (const char* clip : {"9mm_shell_1", "9mm_shell_2", "9mm_shell_3"})
        for (const auto& e : oneShots(clip)) drops.push_back(e);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0]["source"], "FireAudio");
    EXPECT_GE(t(drops[0]) - t0, 0.3 - kEps);
    EXPECT_LT(t(drops[0]) - t0, 0.3 + kFrame);
    EXPECT_GE(drops[0]["volume"].get<float>(), 0.1f);
    EXPECT_LE(drops[0]["volume"].get<float>(), 0.25f);
}

TEST_F(PistolTest, ImpactEffectIsAPlainCopyGoneAfterOneAndAHalfSeconds) {
    start(15);
    tap();
    frame();
    const double t0 = engine().time().gameSeconds();
    EXPECT_EQ(copiesNamed("MuzzleSpark"), 1);
    // The spark is copied and destroyed, not pooled like the shell, so the trace must hold no pool
    // event for it.
    EXPECT_EQ(count("pool", {{"template", "MuzzleSpark"}}), 0u);

    ASSERT_TRUE(runUntil([&] { return copiesNamed("MuzzleSpark") == 0; }, 200));
    const double gone = engine().time().gameSeconds() - t0;
    EXPECT_GE(gone, 1.5 - kEps);
    EXPECT_LT(gone, 1.5 + kFrame + kEps);
}

// A 20-round magazine: the 20th tap leaves 0 and nothing else; the 21st clicks, pushes the
// slide back once and asks for the reload 0.3 s later; the 22nd only clicks.
TEST_F(PistolTest, DryPullClicksLocksTheSlideOnceAndReloadsByItself) {
    Transform& slide = *pistol().slider;
    // With this turn a push along the slide's own z shows up on the world x axis. If the code
    // moved it along the world z instead, the checks on moved.x and moved.z would both fail.
    slide.setLocalRotation(Quat::angleAxis(90.0f, Vec3::up()));  // its own z is the world x
    const Vec3 rest = slide.position();
    start(20);

    taps(20);
    EXPECT_EQ(shots(), 20u);
    EXPECT_EQ(shown(), "0");
    EXPECT_EQ(dryClicks(), 0u);
    // The last round leaves the magazine empty without asking for a reload. It takes a further
    // pull to start one.
    EXPECT_FALSE(pistol().isCallPending("DoReload"));
    EXPECT_FALSE(pistol().slideLock);
    EXPECT_TRUE(reloadClips().empty());

    tap();
    frame();
    const double t21 = engine().time().gameSeconds();
    auto clicks = oneShots("9mm_dry");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0]["volume"], 0.7);
    EXPECT_TRUE(pistol().slideLock);
    const Vec3 moved = slide.position() - rest;
    EXPECT_NEAR(moved.x, -0.04f, 1e-5f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-5f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-5f);
    EXPECT_EQ(shots(), 20u);

    // Five frames keep the second dry pull well inside the 0.3 s, or 18 frames, before the
    // automatic reload.
    frames(5);
    tap();
    frame();
    EXPECT_EQ(dryClicks(), 2u);
    // Still -0.04 and not -0.08: slideLock keeps a second dry pull from pushing the slide again.
    EXPECT_NEAR((slide.position() - rest).x, -0.04f, 1e-5f);

    ASSERT_TRUE(runUntil([&] { return !reloadClips().empty(); }, 60));
    const double started = t(reloadClips()[0]) - t21;
    EXPECT_GE(started, 0.3 - kEps);
    // One frame more is allowed here than for the other delays, because the reload may begin a
    // frame after it has been asked for.
    EXPECT_LE(started, 0.3 + 2 * kFrame + kEps);
    EXPECT_EQ(oneShots("9mm_reload").size(), 1u);
    EXPECT_FALSE(slowMoToggle().interactable);
    EXPECT_FALSE(pistol().slideLock);
    // Our reload clips do not move the slide, so the pistol lets it forward itself.
    EXPECT_NEAR((slide.position() - rest).x, 0.0f, 1e-5f);

    // A tap during the reload does nothing at all; the 22nd tap's request is refused.
    frames(5);
    tapThen(30);
    EXPECT_EQ(dryClicks(), 2u);
    EXPECT_EQ(shots(), 20u);
    EXPECT_EQ(shown(), "0");

    ASSERT_TRUE(runUntil([&] { return pistol().currentammo == 20; }, 200));
    // Measured in real time from the start of the clip: the rounds arrive 1.6 s in, not when the
    // reload is requested.
    EXPECT_NEAR(engine().time().realSeconds() - rt(reloadClips()[0]), 1.6, kFrame + kEps);
    frames(60);
    // The second dry pull asked for a reload too. A full second after the refill there is still
    // just one, so that request was dropped and not put off.
    EXPECT_EQ(reloadClips().size(), 1u);
    EXPECT_EQ(shown(), "20");
    EXPECT_TRUE(slowMoToggle().interactable);
    tapThen();
    EXPECT_EQ(shots(), 21u);
}

TEST_F(PistolTest, DryPullWithoutASlideStillLocksAndReloads) {
    // Removed before the first frame, so each step that would read or move the slide meets a null
    // pointer.
    pistol().slider = nullptr;
    start(1);
    // With a magazine of one, the first tap fires and the second is the dry pull.
    taps(2);
    EXPECT_EQ(dryClicks(), 1u);
    EXPECT_TRUE(pistol().slideLock);
    ASSERT_TRUE(runUntil([&] { return pistol().currentammo == 1; }, 300));
    EXPECT_EQ(reloadClips().size(), 1u);
    EXPECT_FALSE(pistol().slideLock);
}

TEST_F(PistolTest, AnEmptyShellSoundListDropsNoSoundAndTheShotGoesOn) {
    pistol().shellsounds.clear();
    start(15);
    // The drop sound is due 0.3 s, or 18 frames, after the shot, so a gap of 30 leaves time for it
    // to show up if it were wrongly played.
    taps(2, 30);
    EXPECT_EQ(shots(), 2u);
    for (const char* clip : {"9mm_shell_1", "9mm_shell_2", "9mm_shell_3"}) EXPECT_TRUE(oneShots(clip).empty()) << clip;
    EXPECT_EQ(count("pool", {{"op", "spawn"}, {"template", "Shell9mm"}}), 2u);
    EXPECT_EQ(shown(), "13");
}

TEST_F(PistolTest, InfiniteAmmunitionNeverEndsAFrameBelowZero) {
    start(20);
    press("InfiniteAmmoToggle");
    frame();
    EXPECT_TRUE(pistol().infiniteAmmo);
    EXPECT_TRUE(pistol().infiniteAmmoBtn_v2->isOn);
    EXPECT_EQ(shown(), "--");
    // While the mode is on the display keeps its dashes. Comparing this count after 45 shots shows
    // that it was not written even once.
    const std::size_t displaysBefore = count("display");

    // 45 shots go past the end of the 20-round magazine twice. Shot 20 leaves 0, shot 21 brings 20
    // back, shot 41 leaves 0 again, shot 42 refills, and shot 45 leaves 17.
    for (int i = 1; i <= 45; ++i) {
        tap();
        frame();
        ASSERT_GE(pistol().currentammo, 0) << "after shot " << i;
        ASSERT_LE(pistol().currentammo, 20) << "after shot " << i;
        if (i == 20) {
            EXPECT_EQ(pistol().currentammo, 0);
        }
        if (i == 21) {
            EXPECT_EQ(pistol().currentammo, 20);  // -1 within the frame, full again at its end
        }
        frames(8);
        ASSERT_GE(pistol().currentammo, 0);
    }
    EXPECT_EQ(shots(), 45u);
    EXPECT_EQ(dryClicks(), 0u);
    EXPECT_TRUE(reloadClips().empty());
    EXPECT_EQ(count("display"), displaysBefore);

    press("InfiniteAmmoToggle");
    frame();
    EXPECT_FALSE(pistol().infiniteAmmo);
    // The count stood at 17, so switching the mode off fills the magazine and does not merely show
    // what was left.
    EXPECT_EQ(pistol().currentammo, 20);
    EXPECT_EQ(shown(), "20");
    EXPECT_EQ(oneShots("click").size(), 2u);
}

// What a shot should do at each speed: the bounds of its pitch and the exact push and spin given
// to the shell.
struct SlowMoCase {
    bool slowMo;
    float pitchLow, pitchHigh;
    std::vector<int> force, torque;
};

class PistolSlowMoTest : public PistolTest, public ::testing::WithParamInterface<SlowMoCase> {};

TEST_P(PistolSlowMoTest, ShotPitchAndShellPushFollowSlowMotion) {
    const SlowMoCase& c = GetParam();
    start(40);
    if (c.slowMo) {
        press("SlowMoToggle");
        frame();
        // The fixed step shrinks with the scale, 0.02 x 0.25 = 0.005, so physics still takes the
        // same number of steps per frame.
        EXPECT_FLOAT_EQ(engine().time().timeScale(), 0.25f);
        EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime(), 0.005f);
    }
    taps(40, 6);
    const auto shot = oneShots("9mm_shot");
    ASSERT_EQ(shot.size(), 40u);
    // Both start outside any valid pitch, so the first shot replaces them.
    float low = 10.0f, high = 0.0f;
    for (const auto& e : shot) {
        low = std::min(low, e["pitch"].get<float>());
        high = std::max(high, e["pitch"].get<float>());
    }
    EXPECT_GE(low, c.pitchLow - 1e-5f);
    EXPECT_LE(high, c.pitchHigh + 1e-5f);
    // The range is 0.18 wide. Forty draws should cover far more than 0.1 of it, so a constant
    // pitch or a badly narrowed draw fails here.
    EXPECT_GT(high - low, 0.1f) << "the draw should spread over the range";

    // The last shell leaves after 0.02 s of game time, which is 0.08 s or about five frames in
    // slow motion, so its push has to be waited for before counting.
    frames(60);
    const auto forces = events("physics", {{"op", "force"}});
    const auto torques = events("physics", {{"op", "torque"}});
    ASSERT_EQ(forces.size(), 40u);
    ASSERT_EQ(torques.size(), 40u);
    for (const auto& e : forces) EXPECT_EQ(e["value"], json(c.force));
    for (const auto& e : torques) EXPECT_EQ(e["value"], json(c.torque));
}

// The slow-motion push is not one common multiple: the force goes from 60 to 270 and from 70 to
// 210, while each part of the torque is tripled.
INSTANTIATE_TEST_SUITE_P(Pistol, PistolSlowMoTest,
                         ::testing::Values(SlowMoCase{false, 0.91f, 1.09f, {60, 70, 0}, {500, 20, 800}},
                                           SlowMoCase{true, 0.61f, 0.79f, {270, 210, 0}, {1500, 60, 2400}}),
                         [](const auto& info) { return info.param.slowMo ? "SlowMotion" : "NormalTime"; });

TEST_F(PistolTest, ReloadInSlowMotionRunsAtNormalSpeedThenSlowMotionResumes) {
    // One round is enough: the next tap empties the magazine and the one after it is the dry pull.
    start(1);
    press("SlowMoToggle");
    frame();
    taps(1);
    tap();
    frame();
    const double dry = engine().time().realSeconds();

    ASSERT_TRUE(runUntil([&] { return !reloadClips().empty(); }, 200));
    // 0.3 s of scaled time at 0.25 is 1.2 s of real time.
    EXPECT_GE(rt(reloadClips()[0]) - dry, 1.2 - kEps);
    EXPECT_LE(rt(reloadClips()[0]) - dry, 1.2 + 2 * kFrame + kEps);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1.0f);
    // The reload restores the scale but leaves the fixed step at its slow value, and slowMoActive
    // stays true. That flag is what shows that slow motion is to resume afterwards.
    EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime(), 0.005f);
    EXPECT_TRUE(pistol().slowMoActive);
    EXPECT_EQ(oneShots("9mm_reload").at(0)["pitch"], 1);

    // The toggle refuses during the reload: a call made anyway only plays the empty sound.
    press("SlowMoToggle");
    frame();
    pistol().SlowMoToggle();
    // One click is the dry pull at volume 0.7 and the other the direct call at volume 1. A third
    // would mean that the press got through the disabled toggle.
    EXPECT_EQ(dryClicks(), 2u);
    EXPECT_EQ(oneShots("9mm_dry").back()["volume"], 1);
    EXPECT_TRUE(pistol().slowMoActive);
    EXPECT_TRUE(slowMoToggle().isOn);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1.0f);

    const double started = rt(reloadClips()[0]);
    // Slow motion comes back together with the refill, 1.6 s of real time after the clip began.
    ASSERT_TRUE(runUntil([&] { return engine().time().timeScale() < 1.0f; }, 200));
    EXPECT_NEAR(engine().time().realSeconds() - started, 1.6, kFrame + kEps);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 0.25f);
    EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime(), 0.005f);
    EXPECT_EQ(pistol().currentammo, 1);
    EXPECT_TRUE(slowMoToggle().interactable);
}

struct ExplosionCase {
    std::size_t clips;
    bool heard;
};

class PistolExplosionTest : public PistolTest, public ::testing::WithParamInterface<ExplosionCase> {};

TEST_P(PistolExplosionTest, DistantExplosionsNeedAtLeastFourClips) {
    const ExplosionCase& c = GetParam();
    // Shrinks the list before the screen's first frame. Three clips are one short of what the
    // distant explosions need.
    pistol().ExplosionSounds.resize(c.clips);
    start(15);
    std::vector<double> shotTimes;
    for (int i = 0; i < 5; ++i) {
        tap();
        frame();
        shotTimes.push_back(engine().time().gameSeconds());
        // 150 frames are 2.5 s, longer than the 2.0 s an explosion can take, so each one sounds
        // before the next shot. The i-th explosion can then be matched with the i-th shot.
        frames(150);
    }
    std::vector<json> booms;
    for (const char* clip : {"far_blast_1", "far_blast_2", "far_blast_3", "far_blast_4"})
        for (const auto& e : oneShots(clip)) booms.push_back(e);
    if (!c.heard) {
        EXPECT_TRUE(booms.empty());
        EXPECT_EQ(shots(), 5u);
        return;
    }
    ASSERT_EQ(booms.size(), 5u);
    // The events were collected clip by clip, so they have to be put in time order before being
    // paired with the shots.
    std::sort(booms.begin(), booms.end(), [](const json& a, const json& b) { return t(a) < t(b); });
    for (std::size_t i = 0; i < booms.size(); ++i) {
        const double after = t(booms[i]) - shotTimes[i];
        EXPECT_GE(after, 1.25 - kEps) << "explosion " << i;
        EXPECT_LE(after, 2.0 + kFrame + kEps) << "explosion " << i;
        EXPECT_GE(booms[i]["volume"].get<float>(), 0.8f);
        EXPECT_LE(booms[i]["volume"].get<float>(), 0.95f);
    }
}

INSTANTIATE_TEST_SUITE_P(Pistol, PistolExplosionTest,
                         ::testing::Values(ExplosionCase{3, false}, ExplosionCase{4, true}),
                         [](const auto& info) { return std::to_string(info.param.clips) + "Clips"; });

// Whether a tap during the fire clip may fire, and how many shots two quick taps should then give.
struct FireClipCase {
    bool canFireWhilePlaying;
    std::size_t shotsAfterQuickSecondTap;
};

class PistolFireClipTest : public PistolTest, public ::testing::WithParamInterface<FireClipCase> {};

TEST_P(PistolFireClipTest, QuickSecondTapDependsOnCanFireWhilePlayingFireAnim) {
    const FireClipCase& c = GetParam();
    pistol().canFireWhilePlayingFireAnim = c.canFireWhilePlaying;
    start(15);
    // Puts the second tap two frames after the first, well inside the clip. The 20 frames that
    // follow the second let the clip end before the third tap.
    tapThen(1);  // the fire clip lasts 0.12 / 1.1 s, about seven frames
    tapThen(20);
    EXPECT_EQ(shots(), c.shotsAfterQuickSecondTap);
    // A refused tap costs no round and makes no dry click; it is simply lost, and the next tap
    // fires as usual.
    EXPECT_EQ(pistol().currentammo, 15 - static_cast<int>(c.shotsAfterQuickSecondTap));
    EXPECT_EQ(count("anim", {{"op", "play"}, {"clip", "9MM_fire"}}), c.shotsAfterQuickSecondTap);
    EXPECT_EQ(dryClicks(), 0u);
    tapThen();
    EXPECT_EQ(shots(), c.shotsAfterQuickSecondTap + 1);
}

INSTANTIATE_TEST_SUITE_P(Pistol, PistolFireClipTest,
                         ::testing::Values(FireClipCase{true, 2}, FireClipCase{false, 1}),
                         [](const auto& info) { return info.param.canFireWhilePlaying ? "Allowed" : "Refused"; });

TEST_F(PistolTest, TouchesOnControlsAndAHeldSelectionDoNotFire) {
    start(15);
    press("HeavyButton");  // would load a scene: take the binding away first
    engine().find("HeavyButton")->getComponent<Button>()->onClick.clear();
    frame();
    EXPECT_EQ(shots(), 0u);

    // A pointer press while a control keeps the selection (no new touch to clear it).
    engine().ui().setSelected(engine().find("LightButton")->getComponent<Button>());
    // Sets the pointer state without a touch, because a touch away from the controls would clear
    // the selection that this step depends on.
    engine().input().setPointerDown();
    frame();
    EXPECT_EQ(shots(), 0u);

    // A touch that begins away from every control clears the selection and fires.
    tapThen();
    EXPECT_EQ(shots(), 1u);
}

TEST_F(PistolTest, DoReloadRefillsAnyMagazineAndIsRefusedDuringAReload) {
    start(15);
    taps(3);
    ASSERT_EQ(pistol().currentammo, 12);
    // Two requests before the reload begins (a shake beside the automatic one) start one.
    pistol().DoReload();
    pistol().DoReload();
    // The toggle is locked by the request itself, before a frame has run and before the reload
    // clip starts.
    EXPECT_FALSE(slowMoToggle().interactable);
    frames(2);
    ASSERT_EQ(reloadClips().size(), 1u);
    EXPECT_EQ(oneShots("9mm_reload").size(), 1u);
    frames(30);
    pistol().DoReload();  // as a shake during the reload would
    frames(30);
    EXPECT_EQ(reloadClips().size(), 1u);
    EXPECT_EQ(oneShots("9mm_reload").size(), 1u);
    // About 62 frames, or one second, into the reload, which is short of the 1.6 s at which the
    // rounds arrive.
    EXPECT_EQ(pistol().currentammo, 12);
    ASSERT_TRUE(runUntil([&] { return pistol().currentammo == 15; }, 120));
    EXPECT_TRUE(slowMoToggle().interactable);

    // A full magazine reloads all the same.
    frames(5);
    pistol().DoReload();
    frames(2);
    EXPECT_EQ(reloadClips().size(), 2u);
    // The count is 15 from the start, so it cannot show that the reload is over; the end of the
    // clip is awaited instead.
    ASSERT_TRUE(runUntil([&] { return !pistol().myanimation->isPlaying(); }, 120));
    frame();
    EXPECT_EQ(pistol().currentammo, 15);
}

TEST_F(PistolTest, BackGivesASelectionPulseThenRestoresTimeAndLeaves) {
    start(15);
    press("SlowMoToggle");
    frame();
    clearTrace();
    back();
    frame();
    const long pulse = indexOf("haptic", {{"kind", "selection"}});
    const long normal = indexOf("time", {{"scale", 1}, {"fixed", 0.02}});
    const long click = indexOf("sound", {{"op", "oneshot"}, {"clip", "click"}, {"volume", 0.7}});
    const long leave = indexOf("scene", {{"name", "CategoryPistols"}, {"mode", "single"}});
    // One check for a missing event is enough. indexOf gives -1 for an event it does not find, and
    // each comparison below needs an index above the one before.
    ASSERT_GE(pulse, 0);
    EXPECT_GT(normal, pulse);
    EXPECT_GT(click, normal);
    EXPECT_GT(leave, click);
    EXPECT_EQ(engine().activeName(), "CategoryPistols");
}

TEST_F(PistolTest, BackWithAnUnknownCategoryOnlyResetsTime) {
    // A category with no list to return to. Back must still give its pulse but stay on this
    // screen, without the click that goes with leaving.
    pistol().categoryNo = 7;
    start(15);
    clearTrace();
    back();
    frame();
    EXPECT_EQ(count("haptic", {{"kind", "selection"}}), 1u);
    EXPECT_EQ(count("scene"), 0u);
    EXPECT_TRUE(oneShots("click").empty());
    EXPECT_EQ(engine().activeName(), "9MMwArms");
}

// Navigation with an ad controller whose switch disables ads: the pistol- and light-list
// shortcuts ask for the interstitial all the same, the heavy one and the back key do not.
struct ShortcutCase {
    std::string button;  // empty: the back key
    std::string scene;
    bool interstitial;
};

class PistolShortcutTest : public PistolTest, public ::testing::WithParamInterface<ShortcutCase> {
protected:
    // Replaces the base SetUp, so it loads the pistol scene itself. The host scene goes first, and
    // the check on instance shows that the ad controller outlives the change of scene.
    void SetUp() override {
        loadText("AdsHost", R"({"objects": [ { "name": "Ads", "components": [ { "type": "AdController2" } ] } ]})");
        load("9MMwArms");
        ASSERT_NE(AdController2::instance, nullptr);
        // An interstitial that is already loaded makes the trace depend on whether one is asked
        // for, not on whether one is ready.
        AdController2::instance->interstitial = engine().ads().makeLoadedInterstitial("test-unit");
        AdController2::instance->timer = -1.0f;
        AdController2::instance->areAdsDisabled = true;
    }
};

TEST_P(PistolShortcutTest, LandsOnItsListWithTheClick) {
    const ShortcutCase& c = GetParam();
    start(15);
    // Slow motion is switched on first so that the time scale at the end tells which ways out
    // restore it.
    press("SlowMoToggle");
    frame();
    clearTrace();
    if (c.button.empty()) back();
    else press(c.button);
    frame();
    EXPECT_EQ(engine().activeName(), c.scene);
    EXPECT_EQ(oneShots("click").size(), 1u);
    // areAdsDisabled is true in all four cases, so the two that expect an interstitial show that
    // these shortcuts do not heed the switch.
    EXPECT_EQ(count("ads", {{"op", "interstitial_show"}}), c.interstitial ? 1u : 0u);
    EXPECT_EQ(count("haptic", {{"kind", "selection"}}), c.button.empty() ? 1u : 0u);
    // Only the back key leaves slow motion behind.
    EXPECT_FLOAT_EQ(engine().time().timeScale(), c.button.empty() ? 1.0f : 0.25f);
}

INSTANTIATE_TEST_SUITE_P(Pistol, PistolShortcutTest,
                         ::testing::Values(ShortcutCase{"PistolsButton", "CategoryPistols", true},
                                           ShortcutCase{"LightButton", "CategoryLight", true},
                                           ShortcutCase{"HeavyButton", "CategoryHeavy", false},
                                           ShortcutCase{"", "CategoryPistols", false}),
                         [](const auto& info) {
                             // A parameterised test must not have an empty name, so the back key,
                             // whose button is empty, gets one of its own.
                             return info.param.button.empty() ? std::string("BackKey") : info.param.button;
                         });

}  // namespace
}  // namespace rd
