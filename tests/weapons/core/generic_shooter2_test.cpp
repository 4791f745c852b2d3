// GenericShooter2, the rifle-type weapon screen: the fire and
// reload cycle, pitch, slow motion and its suspension during a reload, shaking, input gating by
// the on-screen controls, infinite ammunition, back navigation and the category shortcuts, the
// ad steps of the screen, pooled shells and effects with their forces and lifetimes, and the
// shell-drop and reload sounds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "weapons/core/weapon_fixture.h"

namespace rd::weapontest {
namespace {

using Frames = std::vector<std::int64_t>;

class RifleTest : public WeaponFixture {
protected:
    /// Loads the rifle and runs frame 0 (the first frame: onStart, display "20").
    void start(const json& overrides = json::object()) {
        ASSERT_NO_FATAL_FAILURE(loadRifle(overrides));
        runFrames(1);
    }
    /// The same with the launch scene (and its ad controller) loaded first.
    void startWithAds(const json& overrides = json::object()) {
        ASSERT_NO_FATAL_FAILURE(loadLaunchThenRifle(overrides));
        runFrames(1);
    }

    /// Toggle events of the slow-motion toggle that switch its enabled flag to `enabled`.
    std::vector<json> slowMoEnabled(bool enabled) const {
        std::vector<json> out;
        bool was = true;  // authored enabled
        for (const json& e : eventsOf("toggle", [](const json& x) { return x["object"] == "SlowMoToggle"; })) {
            const bool now = e["enabled"].get<bool>();
            if (now != was && now == enabled) out.push_back(e);
            was = now;
        }
        return out;
    }
    std::vector<json> reloads() const { return anims("Rifle_reload"); }
    std::vector<json> eventsInFrame(std::int64_t f) const {
        std::vector<json> out;
        for (const json& e : events())
            if (e["f"] == f) out.push_back(e);
        return out;
    }
    std::vector<json> soundsInFrame(std::int64_t f) const {
        std::vector<json> out;
        for (const json& e : eventsInFrame(f))
            if (e["ev"] == "sound") out.push_back(e);
        return out;
    }
    std::vector<std::string> displayTexts() const {
        std::vector<std::string> out;
        for (const json& e : displays()) out.push_back(e["text"]);
        return out;
    }
    float timeScale() { return engine().time().timeScale(); }
    float fixedStep() { return engine().time().fixedDeltaTime(); }
    AudioSource* fireAudio() { return engine().find("FireAudio")->getComponent<AudioSource>(); }
};

double t(const json& e) { return e["t"].get<double>(); }
double rt(const json& e) { return e["rt"].get<double>(); }
std::int64_t f(const json& e) { return e["f"].get<std::int64_t>(); }
Vec3 vec(const json& v) { return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()}; }

// --- creation, first frame, enable --------------------------------------------------

TEST_F(RifleTest, FirstFrameFillsTheClipStopsClipsAndSquaresTheThreshold) {
    // The scene authors currentammo 5 and infinite ammunition on; neither survives.
    ASSERT_NO_FATAL_FAILURE(loadRifle({{"infiniteAmmo", true}}));
    EXPECT_FALSE(gun()->infiniteAmmo);  // forced off on creation
    EXPECT_EQ(gun()->myanimation, animation());
    EXPECT_EQ(gun()->currentammo, 5);  // not yet: before the first frame
    runFrames(1);
    EXPECT_EQ(gun()->currentammo, 20);
    EXPECT_FLOAT_EQ(gun()->sqrShakeDetectionThreshold, 6.25f);
    EXPECT_EQ(countOf("anim", [](const json& e) { return e["op"] == "stop"; }), 1);
    EXPECT_EQ(displayTexts(), (std::vector<std::string>{"20"}));
    EXPECT_EQ(display()->shown(), " 20");
    // The display is kept awake, with or without an ad controller.
    EXPECT_EQ(engine().display().sleepTimeout(), Display::kNeverSleep);
}

// --- holding fire on a 20-round clip ------------------------------------------------

TEST_F(RifleTest, HoldingFireGivesTwentyShotsOnePerFireClipThenReloadsAndFiresAgain) {
    start();
    holdFire();
    runThroughFrame(260);

    const auto shotEvents = shots();
    ASSERT_GE(shotEvents.size(), 21u);
    // The fire clip (0.1 s at speed 1.1) ends in the 6th frame after the shot: one shot per clip.
    Frames expected;
    for (int i = 0; i < 20; ++i) expected.push_back(1 + 6 * i);
    const Frames got = framesOf(shotEvents);
    EXPECT_EQ(Frames(got.begin(), got.begin() + 20), expected);
    const std::int64_t last = 115;

    // Every shot: pitch set, one-shot at volume 1 on the fire source, a medium pulse, the fire
    // clip at speed 1.1.
    for (const json& s : shotEvents) {
        EXPECT_EQ(s["source"], "FireAudio");
        EXPECT_EQ(s["volume"], 1);
    }
    const auto pulses = eventsOf("haptic");
    EXPECT_EQ(pulses.size(), shotEvents.size());
    for (const json& p : pulses) EXPECT_EQ(p["kind"], "medium");
    const auto fireClips = anims("Rifle_fire");
    EXPECT_EQ(framesOf(fireClips), got);
    for (const json& a : fireClips) EXPECT_FLOAT_EQ(a["speed"].get<float>(), 1.1f);

    // Running empty: "DoReload" 0.3 s of scaled time after the 20th shot disables the toggle...
    const auto disabled = slowMoEnabled(false);
    ASSERT_EQ(disabled.size(), 1u);
    EXPECT_EQ(f(disabled[0]), 133);
    EXPECT_NEAR(t(disabled[0]) - t(shotEvents[19]), 0.3, 1e-6);
    // ...and the reload clip and sounds start one frame later.
    const auto reloadClips = reloads();
    ASSERT_EQ(reloadClips.size(), 1u);
    EXPECT_EQ(f(reloadClips[0]), 134);
    EXPECT_FLOAT_EQ(reloadClips[0]["length"].get<float>(), 1.0f);
    const auto reloadSounds = sounds("oneshot", "reload_sound");
    ASSERT_EQ(reloadSounds.size(), 1u);
    EXPECT_EQ(f(reloadSounds[0]), 134);
    EXPECT_EQ(reloadSounds[0]["source"], "FireAudio");
    EXPECT_FLOAT_EQ(reloadSounds[0]["volume"].get<float>(), 0.7f);
    EXPECT_FLOAT_EQ(reloadSounds[0]["pitch"].get<float>(), 1.0f);

    // The clip is full again after the reload clip's length (1 s of real time); the next shot
    // comes in the next frame, the first in which no clip plays and the clip holds shots.
    const auto enabled = slowMoEnabled(true);
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_EQ(f(enabled[0]), 194);
    EXPECT_NEAR(rt(enabled[0]) - rt(reloadClips[0]), 1.0, 1e-6);
    EXPECT_EQ(got[20], 195);
    for (std::int64_t fr : got) EXPECT_FALSE(fr > last && fr < 195) << "shot in frame " << fr;

    // The read-out counts down to 0, stays there through the reload, then shows 20 again.
    std::vector<std::string> texts;
    for (int n = 20; n >= 0; --n) texts.push_back(std::to_string(n));
    texts.push_back("20");
    const auto shown = displayTexts();
    ASSERT_GE(shown.size(), texts.size() + 1);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + static_cast<long>(texts.size())), texts);
    const auto disp = displays();
    EXPECT_EQ(f(disp[21]), 194);
    EXPECT_EQ(disp[22]["text"], "19");
    EXPECT_EQ(f(disp[22]), 195);
}

TEST_F(RifleTest, HoldingFireOnAnEmptyClipSchedulesOneReloadOnly) {
    start({{"clipSize", 2}});
    holdFire();
    runThroughFrame(30);  // shots at 1 and 7; empty from then on, fire still held
    EXPECT_EQ(framesOf(shots()), (Frames{1, 7}));
    EXPECT_TRUE(gun()->isreloading);
    EXPECT_EQ(gun()->currentammo, 0);
    EXPECT_EQ(slowMoEnabled(false).size(), 1u);  // "DoReload" at 7 + 18 = 25
    EXPECT_EQ(f(slowMoEnabled(false)[0]), 25);
    EXPECT_EQ(reloads().size(), 1u);
    EXPECT_EQ(f(reloads()[0]), 26);
    EXPECT_TRUE(sounds("oneshot", "empty").empty());  // running empty plays nothing
}

TEST_F(RifleTest, ShotPitchLiesIn091To109WithoutSlowMotion) {
    start();
    gun()->ToggleInfiniteAmmo();  // no reloads in between
    holdFire();
    runFrames(6 * 200);
    const auto s = shots();
    ASSERT_EQ(s.size(), 200u);
    float lo = 10.0f, hi = 0.0f;
    std::set<float> distinct;
    for (const json& e : s) {
        const float p = e["pitch"].get<float>();
        EXPECT_GE(p, 0.91f - 1e-6f);
        EXPECT_LE(p, 1.09f + 1e-6f);
        lo = std::min(lo, p);
        hi = std::max(hi, p);
        distinct.insert(p);
    }
    // Random on every shot, over the whole range.
    EXPECT_LT(lo, 0.93f);
    EXPECT_GT(hi, 1.07f);
    EXPECT_GT(distinct.size(), 150u);
}

TEST_F(RifleTest, ShotPitchLiesIn0685To0865InSlowMotion) {
    start();
    gun()->ToggleInfiniteAmmo();
    gun()->SlowMoToggle();
    ASSERT_FLOAT_EQ(timeScale(), 0.25f);
    holdFire();
    runFrames(22 * 200);  // the fire clip lasts four times longer in real time
    const auto s = shots();
    ASSERT_EQ(s.size(), 200u);
    float lo = 10.0f, hi = 0.0f;
    for (const json& e : s) {
        const float p = e["pitch"].get<float>();
        EXPECT_GE(p, 0.685f - 1e-6f);
        EXPECT_LE(p, 0.865f + 1e-6f);
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    EXPECT_LT(lo, 0.705f);
    EXPECT_GT(hi, 0.845f);
}

// --- slow motion ----------------------------------------------------------------------

TEST_F(RifleTest, SlowMotionOnSetsQuarterTimeAndOffRestoresTimeAndPitch) {
    start();
    press("SlowMoToggle");
    runFrames(1);  // frame 1
    EXPECT_FLOAT_EQ(timeScale(), 0.25f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.005f);
    EXPECT_TRUE(gun()->slowMoActive);
    EXPECT_TRUE(toggle("SlowMoToggle")->isOn);
    // The current shot is cut, then the slow-down sound.
    auto s = soundsInFrame(1);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0]["op"], "stop");
    EXPECT_EQ(s[0]["source"], "FireAudio");
    EXPECT_EQ(s[1]["op"], "oneshot");
    EXPECT_EQ(s[1]["clip"], "speed_down");
    EXPECT_EQ(s[1]["volume"], 1);
    const auto times = eventsOf("time");
    ASSERT_FALSE(times.empty());
    EXPECT_FLOAT_EQ(times.back()["scale"].get<float>(), 0.25f);
    EXPECT_FLOAT_EQ(times.back()["fixed"].get<float>(), 0.005f);

    // A few shots in slow motion leave the fire source at a low pitch.
    holdFire();
    runFrames(60);
    releaseFire();
    runFrames(1);
    ASSERT_FALSE(shots().empty());
    EXPECT_LT(fireAudio()->pitch, 0.87f);

    const std::int64_t off = nextFrame();
    press("SlowMoToggle");
    runFrames(1);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.02f);
    EXPECT_FLOAT_EQ(fireAudio()->pitch, 1.0f);
    EXPECT_FALSE(gun()->slowMoActive);
    EXPECT_FALSE(toggle("SlowMoToggle")->isOn);
    s = soundsInFrame(off);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0]["op"], "stop");
    EXPECT_EQ(s[1]["clip"], "speed_up");
    EXPECT_EQ(s[1]["volume"], 1);
    EXPECT_FLOAT_EQ(s[1]["pitch"].get<float>(), 1.0f);  // pitch reset before the sound
    EXPECT_FLOAT_EQ(eventsOf("time").back()["scale"].get<float>(), 1.0f);
    EXPECT_FLOAT_EQ(eventsOf("time").back()["fixed"].get<float>(), 0.02f);
}

TEST_F(RifleTest, AuthoredSlowMotionSpeedSetsTheScaleAndTheFixedStep) {
    start({{"slowMoSpeed", 0.5}});
    gun()->SlowMoToggle();
    EXPECT_FLOAT_EQ(timeScale(), 0.5f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.01f);
}

TEST_F(RifleTest, AReloadInSlowMotionRunsAtFullSpeedForTheClipsRealLength) {
    start({{"clipSize", 3}});
    press("SlowMoToggle");
    runFrames(1);
    ASSERT_FLOAT_EQ(timeScale(), 0.25f);
    holdFire();
    runFrames(1);
    while (shots().size() < 3 && nextFrame() < 400) runFrames(1);
    ASSERT_EQ(shots().size(), 3u);
    releaseFire();
    const json lastShot = shots().back();

    // "DoReload" 0.3 s of scaled time (1.2 s of real time) after the last shot.
    while (reloads().empty() && nextFrame() < 600) runFrames(1);
    ASSERT_EQ(reloads().size(), 1u);
    const std::int64_t r = f(reloads()[0]);
    ASSERT_EQ(slowMoEnabled(false).size(), 1u);
    const json request = slowMoEnabled(false)[0];
    EXPECT_NEAR(t(request) - t(lastShot), 0.3, 1e-6);
    EXPECT_NEAR(rt(request) - rt(lastShot), 1.2, 1e-6);
    EXPECT_EQ(f(request), r - 1);

    // At the start of the reload clip: time scale 1, the fixed step left at its slow value,
    // and the reload sound at pitch 1.
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.005f);
    const auto reloadSound = sounds("oneshot", "reload_sound");
    ASSERT_EQ(reloadSound.size(), 1u);
    EXPECT_EQ(f(reloadSound[0]), r);
    EXPECT_FLOAT_EQ(reloadSound[0]["pitch"].get<float>(), 1.0f);
    EXPECT_TRUE(gun()->slowMoActive);
    EXPECT_TRUE(toggle("SlowMoToggle")->isOn);

    // Half way: the toggle ignores taps.
    runThroughFrame(r + 30);
    const std::size_t before = events().size();
    press("SlowMoToggle");
    runFrames(1);
    for (std::size_t i = before; i < events().size(); ++i) {
        EXPECT_NE(events()[i]["ev"], "sound") << events()[i].dump();
        EXPECT_NE(events()[i]["ev"], "toggle") << events()[i].dump();
        EXPECT_NE(events()[i]["ev"], "time") << events()[i].dump();
    }
    EXPECT_TRUE(toggle("SlowMoToggle")->isOn);
    EXPECT_FALSE(toggle("SlowMoToggle")->interactable);

    // Full speed until the clip's real length has passed; then slow motion again, the clip
    // full and the toggle enabled, all in the same frame.
    while (nextFrame() < r + 60) {
        runFrames(1);
        EXPECT_FLOAT_EQ(timeScale(), 1.0f) << "frame " << nextFrame() - 1;
        EXPECT_FLOAT_EQ(fixedStep(), 0.005f);
        EXPECT_EQ(gun()->currentammo, 0);
    }
    runFrames(1);  // frame r + 60
    EXPECT_FLOAT_EQ(timeScale(), 0.25f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.005f);
    EXPECT_EQ(gun()->currentammo, 3);
    ASSERT_EQ(slowMoEnabled(true).size(), 1u);
    EXPECT_EQ(f(slowMoEnabled(true)[0]), r + 60);
    const auto times = eventsOf("time");
    ASSERT_GE(times.size(), 2u);
    EXPECT_EQ(f(times[times.size() - 2]), r);
    EXPECT_FLOAT_EQ(times[times.size() - 2]["scale"].get<float>(), 1.0f);
    EXPECT_EQ(f(times.back()), r + 60);
    EXPECT_FLOAT_EQ(times.back()["scale"].get<float>(), 0.25f);
    EXPECT_NEAR(rt(times.back()) - rt(times[times.size() - 2]), 1.0, 1e-6);
    EXPECT_EQ(displays().back()["text"], "3");
    EXPECT_EQ(f(displays().back()), r + 60);

    // Now the toggle answers again.
    runFrames(1);
    tapAway();
    runFrames(1);
    press("SlowMoToggle");
    runFrames(1);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FALSE(gun()->slowMoActive);
}

TEST_F(RifleTest, SlowMotionToggledWhileTheReloadClipPlaysOnlySoundsEmpty) {
    start();
    // The display-only reload plays the reload clip without disabling the toggle.
    gun()->reload();
    ASSERT_TRUE(animation()->isPlaying("Rifle_reload"));
    ASSERT_TRUE(toggle("SlowMoToggle")->interactable);
    runFrames(5);
    clearEvents();
    const std::int64_t fr = nextFrame();
    press("SlowMoToggle");
    runFrames(1);
    const auto s = soundsInFrame(fr);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]["op"], "oneshot");
    EXPECT_EQ(s[0]["clip"], "empty");
    EXPECT_EQ(s[0]["source"], "FireAudio");
    EXPECT_EQ(s[0]["volume"], 1);
    EXPECT_TRUE(eventsOf("time").empty());
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.02f);
    EXPECT_FALSE(gun()->slowMoActive);
    // The tap flipped the control; the refusal puts it back (a deliberate mend).
    EXPECT_FALSE(toggle("SlowMoToggle")->isOn);
}

TEST_F(RifleTest, SlowMotionToggledDuringASuspendedReloadKeepsEverything) {
    start();
    gun()->SlowMoToggle();
    runThroughFrame(70);
    shake(3.0f);
    runFrames(2);  // request, then the reload clip at time scale 1
    ASSERT_EQ(reloads().size(), 1u);
    ASSERT_FLOAT_EQ(timeScale(), 1.0f);
    clearEvents();
    gun()->SlowMoToggle();  // as a control bound to it would
    const auto s = sounds("oneshot");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]["clip"], "empty");
    EXPECT_TRUE(sounds("stop").empty());
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_TRUE(gun()->slowMoActive);
    EXPECT_TRUE(toggle("SlowMoToggle")->isOn);
    runFrames(60);
    EXPECT_FLOAT_EQ(timeScale(), 0.25f);  // slow motion still resumes after the clip
}

// --- shaking --------------------------------------------------------------------------

TEST_F(RifleTest, AShakeIsAnAccelerationOfAtLeastTheThresholdInMagnitude) {
    start();
    runThroughFrame(69);
    shake(2.49f);
    runFrames(1);  // 70
    shakeVector({1.4f, 1.4f, 1.4f});  // |a| = 2.42
    runFrames(1);  // 71
    EXPECT_TRUE(slowMoEnabled(false).empty());
    EXPECT_FALSE(gun()->isreloading);

    shake(2.5f);  // exactly the threshold: accepted
    runFrames(1);  // 72
    ASSERT_EQ(slowMoEnabled(false).size(), 1u);
    EXPECT_EQ(f(slowMoEnabled(false)[0]), 72);
    EXPECT_FLOAT_EQ(gun()->timeSinceLastShake, static_cast<float>(realNsAt(72) * 1e-9));
    runFrames(1);
    ASSERT_EQ(reloads().size(), 1u);
    EXPECT_EQ(f(reloads()[0]), 73);

    // No component reaches 2.5, but the magnitude (2.6) does.
    runThroughFrame(72 + 70);
    shakeVector({1.5f, 1.5f, 1.5f});
    runFrames(2);
    ASSERT_EQ(reloads().size(), 2u);
    EXPECT_EQ(f(reloads()[1]), 72 + 72);
}

TEST_F(RifleTest, TheFirstShakeCountsOnlyOnceTheIntervalHasPassedSinceStart) {
    start();
    runThroughFrame(50);
    shake(4.0f);  // 0.85 s after start, interval 1 s
    runFrames(1);
    EXPECT_TRUE(slowMoEnabled(false).empty());
    runThroughFrame(59);
    shake(4.0f);  // frame 60: exactly 1 s
    runFrames(1);
    ASSERT_EQ(slowMoEnabled(false).size(), 1u);
    EXPECT_EQ(f(slowMoEnabled(false)[0]), 60);
}

TEST_F(RifleTest, TwoShakesCloserThanTheIntervalInRealTimeStartOneReload) {
    start({{"MinShakeInterval", 2.0}});
    runThroughFrame(149);
    shake(3.0f);
    runFrames(1);  // 150: accepted
    runThroughFrame(159);
    shake(3.0f);  // during the running reload, and inside the interval
    runFrames(1);
    runThroughFrame(239);
    shake(3.0f);  // 1.5 s later: the reload is over, the interval is not
    runFrames(1);
    runThroughFrame(300);
    EXPECT_EQ(framesOf(reloads()), (Frames{151}));
    EXPECT_EQ(slowMoEnabled(false).size(), 1u);

    shake(3.0f);  // frame 301: 2.5 s after the first
    runFrames(2);
    EXPECT_EQ(framesOf(reloads()), (Frames{151, 302}));
}

TEST_F(RifleTest, SlowMotionDoesNotStretchTheShakeInterval) {
    start({{"MinShakeInterval", 2.0}});
    gun()->SlowMoToggle();
    runThroughFrame(149);
    shake(3.0f);
    runFrames(1);  // 150: accepted; the reload runs at time scale 1 from 151 to 211
    runThroughFrame(263);
    ASSERT_FLOAT_EQ(timeScale(), 0.25f);
    shake(3.0f);  // 264: 1.9 s of real time later
    runFrames(1);
    runThroughFrame(275);
    EXPECT_EQ(framesOf(reloads()), (Frames{151}));
    shake(3.0f);  // 276: 2.1 s of real time, but only about 1.3 s of scaled time
    runFrames(2);
    EXPECT_EQ(framesOf(reloads()), (Frames{151, 277}));
}

TEST_F(RifleTest, AShakeWithAFullClipPlaysTheReloadAndKeepsTheClipFull) {
    start();
    runThroughFrame(69);
    shake(3.0f);
    runFrames(1);  // 70
    EXPECT_TRUE(gun()->isreloading);
    EXPECT_FALSE(toggle("SlowMoToggle")->interactable);
    runFrames(1);  // 71
    ASSERT_EQ(framesOf(reloads()), (Frames{71}));
    EXPECT_EQ(sounds("oneshot", "reload_sound").size(), 1u);
    EXPECT_EQ(gun()->currentammo, 20);
    runThroughFrame(130);
    EXPECT_TRUE(gun()->isreloading);
    runFrames(1);  // 131: replenished
    EXPECT_FALSE(gun()->isreloading);
    EXPECT_TRUE(toggle("SlowMoToggle")->interactable);
    EXPECT_EQ(gun()->currentammo, 20);
    EXPECT_EQ(displayTexts(), (std::vector<std::string>{"20"}));  // never changed
}

TEST_F(RifleTest, WithThresholdAndIntervalZeroEveryFrameIsAShake) {
    start({{"ShakeDetectionThreshold", nullptr}, {"MinShakeInterval", nullptr}});
    runThroughFrame(200);
    // Frame 0 requests a reload; each clip is followed at once by the next.
    EXPECT_EQ(framesOf(reloads()), (Frames{1, 61, 121, 181}));
}

// --- input gating ---------------------------------------------------------------------

TEST_F(RifleTest, ATouchOnAToggleNeitherFiresNorShakesInThatFrame) {
    start();
    runThroughFrame(69);
    holdFireButtonOnly();
    const int finger = touchAndHold("InfiniteAmmoToggle");
    setAcceleration({0.0f, 0.0f, -3.0f});
    runFrames(1);  // 70: the touch lands on the toggle, which acts when it lifts
    EXPECT_FALSE(gun()->infiniteAmmo);
    EXPECT_TRUE(shots().empty());
    EXPECT_TRUE(slowMoEnabled(false).empty());
    lift(finger);
    runFrames(1);  // 71: the finger lifts, still over the toggle
    EXPECT_TRUE(gun()->infiniteAmmo);  // the toggle did its job
    EXPECT_TRUE(shots().empty());
    EXPECT_TRUE(slowMoEnabled(false).empty());
    runFrames(1);  // 72: no finger on a control: the shake test runs (the selection still
                   // holds fire back)
    ASSERT_EQ(slowMoEnabled(false).size(), 1u);
    EXPECT_EQ(f(slowMoEnabled(false)[0]), 72);
    EXPECT_TRUE(shots().empty());
}

TEST_F(RifleTest, AFirstTouchOverAControlBlocksFireEvenWithoutASelection) {
    start();
    const int finger = touchAndHold("InfiniteAmmoToggle");
    runFrames(1);  // 1: selected, infinite on
    ASSERT_NE(engine().ui().selected(), nullptr);
    holdFireButtonOnly();
    tapAway();  // a second finger begins away from every control: the selection is cleared
    runFrames(1);  // 2
    EXPECT_EQ(engine().ui().selected(), nullptr);
    runFrames(3);  // 3..5: the first touch still rests on the toggle
    EXPECT_TRUE(shots().empty());
    lift(finger);
    runFrames(1);  // 6: lifting, still over it
    EXPECT_TRUE(shots().empty());
    runFrames(1);  // 7: no touch left
    EXPECT_EQ(framesOf(shots()), (Frames{7}));
}

TEST_F(RifleTest, TheUiSelectionBlocksFireUntilATouchBeginsAwayFromControls) {
    start();
    runThroughFrame(9);
    holdFireButtonOnly();
    press("InfiniteAmmoToggle");
    runThroughFrame(50);
    EXPECT_TRUE(shots().empty());
    EXPECT_EQ(engine().ui().selected(), toggle("InfiniteAmmoToggle"));
    tapAway();
    runFrames(1);  // 51
    EXPECT_EQ(engine().ui().selected(), nullptr);
    EXPECT_EQ(framesOf(shots()), (Frames{51}));
    // Holding fire the way the script does (a touch that begins away) works the same way.
    releaseFire();
    runFrames(10);
    press("InfiniteAmmoToggle");
    runFrames(10);
    const std::size_t n = shots().size();
    holdFire();
    runFrames(1);
    EXPECT_EQ(shots().size(), n + 1);
}

// --- infinite ammunition ---------------------------------------------------------------

TEST_F(RifleTest, InfiniteAmmoShowsDashesKeepsCountingAndNeverReloads) {
    start();
    press("InfiniteAmmoToggle");
    runFrames(1);  // 1
    EXPECT_TRUE(gun()->infiniteAmmo);
    EXPECT_TRUE(toggle("InfiniteAmmoToggle")->isOn);
    const auto clicks = sounds("oneshot", "click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_FLOAT_EQ(clicks[0]["volume"].get<float>(), 0.7f);
    EXPECT_EQ(displayTexts(), (std::vector<std::string>{"20", "--"}));

    holdFire();
    runFrames(6 * 50);
    EXPECT_EQ(shots().size(), 50u);
    EXPECT_EQ(gun()->currentammo, -30);
    EXPECT_EQ(displayTexts(), (std::vector<std::string>{"20", "--"}));  // unchanged while firing
    EXPECT_EQ(display()->shown(), " --");
    EXPECT_TRUE(reloads().empty());
    EXPECT_TRUE(slowMoEnabled(false).empty());
    EXPECT_FALSE(gun()->isreloading);

    releaseFire();
    runFrames(1);
    const std::int64_t off = nextFrame();
    press("InfiniteAmmoToggle");
    runFrames(1);
    EXPECT_FALSE(gun()->infiniteAmmo);
    EXPECT_FALSE(toggle("InfiniteAmmoToggle")->isOn);
    EXPECT_EQ(gun()->currentammo, 20);
    ASSERT_EQ(displays().size(), 3u);
    EXPECT_EQ(displays().back()["text"], "20");
    EXPECT_EQ(f(displays().back()), off);
    EXPECT_EQ(sounds("oneshot", "click").size(), 2u);

    holdFire();
    runFrames(1);
    EXPECT_EQ(displays().back()["text"], "19");
}

// --- back navigation ---------------------------------------------------------------------

struct BackCase {
    int categoryNo;
    const char* scene;  // nullptr: nothing is loaded
    int buildIndex;
};

class BackNavigationTest : public RifleTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackNavigationTest, RestoresTimeAsksForAnAdClicksAndLoadsByCategory) {
    const BackCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWithAds({{"categoryNo", c.categoryNo}}));
    gun()->SlowMoToggle();
    runFrames(1);
    auto ad = readyInterstitial();
    clearEvents();
    const std::int64_t fr = nextFrame();
    holdFire();
    backKey();
    runFrames(1);

    // Time first, then the interstitial, then the click, then the load.
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.02f);
    const long time = indexOf("time", [](const json& e) { return e["scale"] == 1 && e["fixed"] == 0.02; });
    const long show = indexOf("ads", [](const json& e) { return e["op"] == "interstitial_show"; });
    ASSERT_GE(time, 0);
    ASSERT_GE(show, 0);
    EXPECT_LT(time, show);
    EXPECT_TRUE(ad->shown());
    // The rest of the frame's update still runs: the shot of this frame is fired.
    EXPECT_EQ(framesOf(shots()), (Frames{fr}));

    const auto clicks = sounds("oneshot", "click");
    const auto requested = scenesRequested();
    if (c.scene) {
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_FLOAT_EQ(clicks[0]["volume"].get<float>(), 0.7f);
        EXPECT_EQ(clicks[0]["source"], "FireAudio");
        ASSERT_EQ(requested.size(), 1u);
        EXPECT_EQ(requested[0]["name"], c.scene);
        EXPECT_EQ(requested[0]["index"], c.buildIndex);
        const long click = indexOf("sound", [](const json& e) { return e["clip"] == "click"; });
        const long scene = indexOf("scene");
        EXPECT_LT(show, click);
        EXPECT_LT(click, scene);
        EXPECT_EQ(activeScene(), c.scene);
        EXPECT_EQ(engine().activeIndex(), c.buildIndex);
    } else {
        EXPECT_TRUE(clicks.empty());
        EXPECT_TRUE(requested.empty());
        EXPECT_EQ(activeScene(), "Rifle");
    }
    EXPECT_TRUE(errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Categories, BackNavigationTest,
                         ::testing::Values(BackCase{0, "Categories", 1}, BackCase{1, "CategoryPistols", 4},
                                           BackCase{2, "CategoryLight", 5}, BackCase{3, "CategoryHeavy", 6},
                                           BackCase{99, "MainMenu", 7}, BackCase{100, "Categories_b", 3},
                                           BackCase{7, nullptr, -1}),
                         [](const ::testing::TestParamInfo<BackCase>& i) {
                             return "Category" + std::to_string(i.param.categoryNo);
                         });

TEST_F(RifleTest, BackAsksForNoInterstitialWhenAdsAreDisabled) {
    startWithAds();
    AdController2::instance->areAdsDisabled = true;
    auto ad = readyInterstitial();
    backKey();
    runFrames(1);
    EXPECT_FALSE(ad->shown());
    EXPECT_TRUE(this->ads("interstitial_show").empty());
    EXPECT_EQ(activeScene(), "CategoryLight");
}

// Leaving during a reload in slow motion, around the frame in which the suspension would end:
// the next scene starts at normal time whichever routine was due in the same frame.
class BackDuringSlowReloadTest : public RifleTest, public ::testing::WithParamInterface<int> {};

TEST_P(BackDuringSlowReloadTest, LeavesAtNormalTime) {
    start();
    gun()->SlowMoToggle();
    runThroughFrame(70);
    shake(3.0f);
    runFrames(2);  // 71 requests, 72 plays the reload clip at time scale 1
    ASSERT_EQ(framesOf(reloads()), (Frames{72}));
    runThroughFrame(72 + GetParam() - 1);
    backKey();
    runFrames(1);
    EXPECT_EQ(activeScene(), "CategoryLight");
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.02f);
}

// 60 frames is the reload clip's real length: slow motion would come back in that very frame.
INSTANTIATE_TEST_SUITE_P(AroundTheEndOfTheClip, BackDuringSlowReloadTest, ::testing::Values(30, 59, 60, 61),
                         [](const ::testing::TestParamInfo<int>& i) { return "Frame" + std::to_string(i.param); });

TEST_F(RifleTest, BackWorksWithoutAnAdController) {
    start();
    gun()->SlowMoToggle();
    backKey();
    runFrames(1);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.02f);
    EXPECT_EQ(activeScene(), "CategoryLight");
    EXPECT_TRUE(this->ads("interstitial_show").empty());
}

struct ShortcutCase {
    const char* button;
    const char* scene;
    bool asksWhenAdsDisabled;
};

class ShortcutTest : public RifleTest, public ::testing::WithParamInterface<std::tuple<ShortcutCase, bool>> {};

TEST_P(ShortcutTest, LoadsItsListKeepsTimeAndAsksForAnInterstitialByItsOwnRule) {
    const auto [c, adsDisabled] = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWithAds());
    AdController2::instance->areAdsDisabled = adsDisabled;
    gun()->SlowMoToggle();
    auto ad = readyInterstitial();
    clearEvents();
    press(c.button);
    runFrames(1);
    const bool asked = !adsDisabled || c.asksWhenAdsDisabled;
    EXPECT_EQ(ad->shown(), asked);
    EXPECT_EQ(this->ads("interstitial_show").size(), asked ? 1u : 0u);
    const auto clicks = sounds("oneshot", "click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_FLOAT_EQ(clicks[0]["volume"].get<float>(), 0.7f);
    EXPECT_EQ(activeScene(), c.scene);
    // Slow motion carries into the next scene.
    EXPECT_FLOAT_EQ(timeScale(), 0.25f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.005f);
    EXPECT_TRUE(eventsOf("time").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Shortcuts, ShortcutTest,
    ::testing::Combine(::testing::Values(ShortcutCase{"PistolsButton", "CategoryPistols", true},
                                         ShortcutCase{"LightButton", "CategoryLight", true},
                                         ShortcutCase{"HeavyButton", "CategoryHeavy", false}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ShortcutCase, bool>>& i) {
        return std::string(std::get<0>(i.param).button) + (std::get<1>(i.param) ? "AdsDisabled" : "AdsOn");
    });

TEST_F(RifleTest, ShortcutsWorkWithoutAnAdController) {
    start();
    gun()->LoadCatHeavy();
    runFrames(1);
    EXPECT_EQ(activeScene(), "CategoryHeavy");
}

// --- the ad steps of the screen ---------------------------------------------------------

TEST_F(RifleTest, EnableShowsTheBannerUnlessAdsAreDisabledAndHidesTheBackdropForScreenshots) {
    ASSERT_NO_FATAL_FAILURE(loadLaunch());
    AdController2* ads = AdController2::instance;
    ads->bannerView = engine().ads().makeBanner("test-banner");
    ads->bannerView->Hide();
    clearEvents();
    ASSERT_NO_FATAL_FAILURE(loadRifle());
    EXPECT_EQ(this->ads("banner_show").size(), 1u);
    EXPECT_TRUE(ads->bannerView->visible());
    EXPECT_TRUE(engine().find("BannerBG")->activeSelf());

    // Screenshots: the backdrop goes each time the screen is enabled.
    ads->takingScreenshots = true;
    gun()->setEnabled(false);
    gun()->setEnabled(true);
    EXPECT_EQ(this->ads("banner_show").size(), 2u);
    EXPECT_FALSE(engine().find("BannerBG")->activeSelf());
    EXPECT_EQ(countOf("active", [](const json& e) { return e["object"] == "BannerBG" && e["on"] == false; }), 1);
    engine().find("BannerBG")->setActive(true);

    // Ads disabled: no banner, but the backdrop still goes for screenshots.
    ads->areAdsDisabled = true;
    gun()->setEnabled(false);
    gun()->setEnabled(true);
    EXPECT_EQ(this->ads("banner_show").size(), 2u);
    EXPECT_FALSE(engine().find("BannerBG")->activeSelf());
    EXPECT_EQ(engine().display().sleepTimeout(), Display::kNeverSleep);
}

TEST_F(RifleTest, TakingScreenshotsHidesTheBackdropWhenTheSceneLoads) {
    ASSERT_NO_FATAL_FAILURE(loadLaunch({{"takingScreenshots", true}}));
    ASSERT_NO_FATAL_FAILURE(loadRifle());
    EXPECT_FALSE(engine().find("BannerBG")->activeSelf());
    EXPECT_TRUE(this->ads("banner_show").empty());  // no banner view yet: nothing to show
}

TEST_F(RifleTest, TheBackdropStaysWithoutAnAdController) {
    start();
    EXPECT_TRUE(engine().find("BannerBG")->activeSelf());
    EXPECT_EQ(engine().display().sleepTimeout(), Display::kNeverSleep);
}

TEST_F(RifleTest, ResumeAsksForTheAppOpenAdOnlyWhenThePacingTimerHasRunOut) {
    startWithAds();
    AppOpenAdManager* manager = AppOpenAdManager::Instance();
    const int before = manager->requests();
    AdController2::instance->timer = 0.5f;
    engine().pause(true);
    engine().pause(false);
    EXPECT_EQ(manager->requests(), before);

    AdController2::instance->timer = 0.0f;  // at or below 0
    engine().pause(true);  // pausing does nothing
    EXPECT_EQ(manager->requests(), before);
    engine().pause(false);
    EXPECT_EQ(manager->requests(), before + 1);

    AdController2::instance->timer = -3.0f;
    engine().pause(true);
    engine().pause(false);
    EXPECT_EQ(manager->requests(), before + 2);
}

TEST_F(RifleTest, ResumeWithoutAnAdControllerAsksForNothing) {
    start();
    const int before = AppOpenAdManager::Instance()->requests();
    engine().pause(true);
    engine().pause(false);
    EXPECT_EQ(AppOpenAdManager::Instance()->requests(), before);
}

// --- shells and the muzzle flash --------------------------------------------------------

struct ShellCase {
    bool slowMo;
    bool reverse;
    Vec3 force;
    Vec3 torque;
};

class ShellForceTest : public RifleTest, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(ShellForceTest, PushesTheShellByTheTable) {
    const ShellCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start({{"reverseShellDrop", c.reverse}}));
    if (c.slowMo) gun()->SlowMoToggle();
    holdFire();
    runFrames(1);
    releaseFire();
    runFrames(c.slowMo ? 24 : 6);  // the ejection delay, 0.1 s of scaled time
    const auto spawn = eventsOf("pool", [](const json& e) { return e["op"] == "spawn" && e["template"] == "Shell"; });
    ASSERT_EQ(spawn.size(), 1u);
    const std::string shell = spawn[0]["object"];
    const auto pushes = eventsOf("physics", [&](const json& e) { return e["object"] == shell; });
    ASSERT_EQ(pushes.size(), 4u);
    EXPECT_EQ(pushes[0]["op"], "velocity");
    EXPECT_EQ(vec(pushes[0]["value"]), Vec3::zero());
    EXPECT_EQ(pushes[1]["op"], "force");
    EXPECT_EQ(vec(pushes[1]["value"]), c.force);
    EXPECT_EQ(pushes[2]["op"], "torque");
    EXPECT_EQ(vec(pushes[2]["value"]), c.torque);
    EXPECT_EQ(pushes[3]["op"], "velocity");
    EXPECT_EQ(vec(pushes[3]["value"]), Vec3::zero());
    for (const json& p : pushes) EXPECT_EQ(f(p), f(spawn[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellForceTest,
    ::testing::Values(ShellCase{false, false, {90, 70, 0}, {500, 20, 800}},
                      ShellCase{false, true, {90, -70, 0}, {500, -20, 800}},
                      ShellCase{true, false, {270, 210, 0}, {1500, 60, 2400}},
                      ShellCase{true, true, {60, -70, 0}, {500, -20, 800}}),
    [](const ::testing::TestParamInfo<ShellCase>& i) {
        return std::string(i.param.slowMo ? "SlowMo" : "Normal") + (i.param.reverse ? "Reverse" : "Forward");
    });

TEST_F(RifleTest, TheShellIsTurnedFromTheWeaponsRotationAboutTheVerticalAxis) {
    start();
    const Quat weapon = engine().find("Rifle")->transform().localRotation();
    std::set<long> turns;
    for (int shot = 0; shot < 8; ++shot) {
        holdFire();
        runFrames(1);
        releaseFire();
        runFrames(6);  // the frame of the ejection, before a physics step has turned the shell
        const auto spawns = eventsOf("pool", [](const json& e) { return e["op"] == "spawn" && e["template"] == "Shell"; });
        ASSERT_EQ(spawns.size(), static_cast<std::size_t>(shot + 1));
        GameObject* shell = engine().find(spawns.back()["object"].get<std::string>());
        ASSERT_NE(shell, nullptr);
        const Quat rel = weapon.conjugate() * shell->transform().localRotation();
        const Vec3 up = rel.rotate(Vec3::up());
        const Vec3 fwd = rel.rotate(Vec3::forward());
        EXPECT_NEAR(up.y, 1.0f, 1e-4f);   // a turn about the vertical axis only
        EXPECT_NEAR(fwd.y, 0.0f, 1e-4f);
        EXPECT_GE(fwd.z, -1e-4f);         // by -90 to 90 degrees
        turns.insert(std::lround(std::atan2(fwd.x, fwd.z) * 1000.0f));
    }
    EXPECT_GE(turns.size(), 7u);  // a new random angle each time
}

TEST_F(RifleTest, TheMuzzleFlashIsTurnedHalfARoundWhenReversedAndRolledAtRandom) {
    start({{"useReverseMuzzleLocation", true}});
    GameObject* muzzle = engine().find("MuzzleFlash");
    std::set<float> rolls;
    holdFire();
    for (int shot = 0; shot < 10; ++shot) {
        runFrames(6);
        const Quat q = muzzle->transform().localRotation();
        const Vec3 fwd = q.rotate(Vec3::forward());
        EXPECT_NEAR(fwd.z, -1.0f, 1e-4f);
        const Vec3 up = q.rotate(Vec3::up());
        rolls.insert(std::round(std::atan2(up.x, up.y) * 1000.0f));
    }
    EXPECT_GE(rolls.size(), 9u);
}

TEST_F(RifleTest, TheMuzzleFlashFacesForwardWithoutTheReverseOption) {
    start();
    holdFire();
    runFrames(1);
    const Vec3 fwd = engine().find("MuzzleFlash")->transform().localRotation().rotate(Vec3::forward());
    EXPECT_NEAR(fwd.z, 1.0f, 1e-4f);
}

/// For each spawn of `tmpl`: (spawn event, the despawn event of the same object that follows).
std::vector<std::pair<json, json>> lifetimes(const std::vector<json>& evs, const std::string& tmpl) {
    std::vector<std::pair<json, json>> out;
    std::map<std::string, std::size_t> open;
    for (const json& e : evs) {
        if (e["ev"] != "pool" || e["template"] != tmpl) continue;
        const std::string obj = e["object"];
        if (e["op"] == "spawn") {
            EXPECT_EQ(open.count(obj), 0u) << obj << " spawned twice";
            open[obj] = out.size();
            out.push_back({e, json()});
        } else {
            auto it = open.find(obj);
            EXPECT_NE(it, open.end()) << obj << " despawned without a spawn";
            if (it == open.end()) continue;
            out[it->second].second = e;
            open.erase(it);
        }
    }
    return out;
}

TEST_F(RifleTest, FlashEffectAndShellGoBackAfterTheirTimes) {
    start();
    holdFire();
    runFrames(1);  // the shot, frame 1
    releaseFire();
    runThroughFrame(120);
    const auto flash = eventsOf("active", [](const json& e) { return e["object"] == "MuzzleFlash"; });
    ASSERT_EQ(flash.size(), 2u);
    EXPECT_EQ(flash[0]["on"], true);
    EXPECT_EQ(f(flash[0]), 1);
    EXPECT_EQ(flash[1]["on"], false);
    EXPECT_EQ(f(flash[1]), 4);
    EXPECT_NEAR(t(flash[1]) - t(flash[0]), 0.05, 1e-6);

    const auto effect = lifetimes(events(), "Spark");
    ASSERT_EQ(effect.size(), 1u);
    ASSERT_FALSE(effect[0].second.is_null());
    EXPECT_EQ(f(effect[0].first), 1);
    EXPECT_EQ(f(effect[0].second), 91);
    EXPECT_NEAR(t(effect[0].second) - t(effect[0].first), 1.5, 1e-6);

    const auto shell = lifetimes(events(), "Shell");
    ASSERT_EQ(shell.size(), 1u);
    ASSERT_FALSE(shell[0].second.is_null());
    EXPECT_EQ(f(shell[0].first), 7);
    EXPECT_EQ(f(shell[0].second), 46);
    EXPECT_NEAR(t(shell[0].second) - t(shell[0].first), 0.65, 1e-6);
    Pool* pool = engine().find("ShellPool")->getComponent<Pool>();
    EXPECT_EQ(pool->spawnedCount(), 0);
}

TEST_F(RifleTest, TwentyQuickShotsPutManyShellsInFlightEachBackAfterItsOwnTime) {
    start({{"shellejectdelay", 0.02}});
    holdFire();
    runThroughFrame(116);  // twenty shots, 1 to 115
    releaseFire();
    runThroughFrame(220);  // the last effect goes back at 205
    ASSERT_EQ(shots().size(), 20u);
    const auto shells = lifetimes(events(), "Shell");
    ASSERT_EQ(shells.size(), 20u);
    int inFlight = 0, most = 0;
    for (const json& e : events()) {
        if (e["ev"] != "pool" || e["template"] != "Shell") continue;
        inFlight += e["op"] == "spawn" ? 1 : -1;
        most = std::max(most, inFlight);
    }
    EXPECT_GE(most, 6);  // more than the pool held ready: it hands out further instances
    Pool* pool = engine().find("ShellPool")->getComponent<Pool>();
    EXPECT_GE(pool->instanceCount(), 2 + most);
    const auto s = shots();
    for (std::size_t i = 0; i < shells.size(); ++i) {
        ASSERT_FALSE(shells[i].second.is_null()) << i;
        EXPECT_NEAR(t(shells[i].first) - t(s[i]), 0.02, 1.0 / 60 + 1e-6);
        EXPECT_NEAR(t(shells[i].second) - t(shells[i].first), 0.65, 1e-6) << i;
    }
    EXPECT_EQ(pool->spawnedCount(), 0);
}

TEST_F(RifleTest, InSlowMotionTheTimesRunOnScaledTime) {
    start();
    gun()->SlowMoToggle();
    runFrames(1);
    holdFire();
    runFrames(1);
    releaseFire();
    runFrames(400);
    const auto shot = shots();
    ASSERT_EQ(shot.size(), 1u);
    const auto flash = eventsOf("active", [](const json& e) { return e["object"] == "MuzzleFlash"; });
    ASSERT_EQ(flash.size(), 2u);
    EXPECT_NEAR(rt(flash[1]) - rt(flash[0]), 0.2, 1e-6);  // 0.05 s scaled is 0.2 s real
    EXPECT_EQ(f(flash[1]) - f(flash[0]), 12);
    EXPECT_NEAR(t(flash[1]) - t(flash[0]), 0.05, 1e-6);

    const auto effect = lifetimes(events(), "Spark");
    ASSERT_EQ(effect.size(), 1u);
    ASSERT_FALSE(effect[0].second.is_null());
    EXPECT_NEAR(t(effect[0].second) - t(effect[0].first), 1.5, 1e-6);
    EXPECT_NEAR(rt(effect[0].second) - rt(effect[0].first), 6.0, 1e-6);

    const auto shell = lifetimes(events(), "Shell");
    ASSERT_EQ(shell.size(), 1u);
    ASSERT_FALSE(shell[0].second.is_null());
    EXPECT_NEAR(t(shell[0].first) - t(shot[0]), 0.1, 1e-6);
    EXPECT_NEAR(t(shell[0].second) - t(shell[0].first), 0.65, 1e-6);
    EXPECT_NEAR(rt(shell[0].second) - rt(shell[0].first), 2.6, 1e-6);
}

TEST_F(RifleTest, NoShellsWithoutEjectsShells) {
    start({{"ejectsShells", false}});
    holdFire();
    runFrames(60);
    EXPECT_FALSE(shots().empty());
    EXPECT_TRUE(lifetimes(events(), "Shell").empty());
    EXPECT_FALSE(lifetimes(events(), "Spark").empty());
    // The shell-drop sound does not depend on ejecting shells.
    EXPECT_FALSE(eventsOf("sound", [](const json& e) { return e["source"] == "WeaponAudio"; }).empty());
}

// --- the shell-drop sound; the random reload sound ------------------------------

TEST_F(RifleTest, EachShotDropsAShellSound03sLaterAtAQuietRandomVolume) {
    start();
    gun()->ToggleInfiniteAmmo();
    holdFire();
    runFrames(6 * 60);
    releaseFire();
    runFrames(30);
    const auto shot = shots();
    ASSERT_EQ(shot.size(), 60u);
    const auto drops = eventsOf("sound", [](const json& e) {
        return e["source"] == "WeaponAudio" && e["op"] == "oneshot";
    });
    ASSERT_EQ(drops.size(), shot.size());
    std::set<std::string> clips;
    float lo = 1.0f, hi = 0.0f;
    for (std::size_t i = 0; i < drops.size(); ++i) {
        EXPECT_EQ(f(drops[i]), f(shot[i]) + 18);
        EXPECT_NEAR(t(drops[i]) - t(shot[i]), 0.3, 1e-6);
        const float v = drops[i]["volume"].get<float>();
        EXPECT_GE(v, 0.1f);
        EXPECT_LE(v, 0.25f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        clips.insert(drops[i]["clip"]);
    }
    EXPECT_EQ(clips, (std::set<std::string>{"drop_a", "drop_b", "drop_c"}));
    EXPECT_LT(lo, 0.13f);
    EXPECT_GT(hi, 0.22f);
}

TEST_F(RifleTest, NoShellDropSoundWhenItIsOff) {
    start({{"playShellDropSound", false}});
    holdFire();
    runFrames(60);
    EXPECT_FALSE(shots().empty());
    EXPECT_TRUE(eventsOf("sound", [](const json& e) { return e["source"] == "WeaponAudio"; }).empty());
}

TEST_F(RifleTest, EachReloadAlsoPlaysOneOfTheRandomSounds) {
    start({{"ShakeDetectionThreshold", nullptr}, {"MinShakeInterval", nullptr}, {"playShellDropSound", false}});
    runFrames(60 * 20);  // a reload every 60 frames
    const auto r = reloads();
    ASSERT_EQ(r.size(), 20u);
    const auto extra = eventsOf("sound", [](const json& e) { return e["source"] == "WeaponAudio"; });
    ASSERT_EQ(extra.size(), r.size());
    std::set<std::string> clips;
    for (std::size_t i = 0; i < extra.size(); ++i) {
        EXPECT_EQ(f(extra[i]), f(r[i]));
        EXPECT_EQ(extra[i]["op"], "oneshot");
        EXPECT_FLOAT_EQ(extra[i]["volume"].get<float>(), 0.7f);
        clips.insert(extra[i]["clip"]);
    }
    EXPECT_EQ(clips, (std::set<std::string>{"extra_a", "extra_b"}));
}

TEST_F(RifleTest, EmptySoundListsPlayNothingAndTheWeaponGoesOn) {
    start({{"shellsounds", json::array()}, {"randomSounds", json::array()}});
    holdFire();
    runThroughFrame(200);
    EXPECT_EQ(shots().size(), 21u);           // twenty, the reload, and on again
    EXPECT_EQ(reloads().size(), 1u);
    EXPECT_EQ(sounds("oneshot", "reload_sound").size(), 1u);
    EXPECT_TRUE(eventsOf("sound", [](const json& e) { return e["source"] == "WeaponAudio"; }).empty());
    EXPECT_TRUE(errors().empty());
}

// --- the display-only reload ---------------------------------------------------------------

TEST_F(RifleTest, DisplayOnlyReloadPlaysTheClipAndSoundAndLeavesTheCountAlone) {
    start();
    holdFire();
    runFrames(6);
    releaseFire();
    runFrames(6);  // the fire clip is over
    ASSERT_EQ(gun()->currentammo, 19);
    clearEvents();
    gun()->reload();
    EXPECT_TRUE(gun()->isreloading);
    ASSERT_EQ(reloads().size(), 1u);
    const auto play = sounds("play", "reload_sound");
    ASSERT_EQ(play.size(), 1u);
    EXPECT_EQ(play[0]["source"], "WeaponAudio");
    EXPECT_EQ(play[0]["volume"], 1);
    EXPECT_EQ(play[0]["loop"], false);
    gun()->reload();  // while the clip plays and isreloading is set: nothing
    EXPECT_EQ(reloads().size(), 1u);
    runFrames(61);
    EXPECT_FALSE(gun()->isreloading);  // two halves of the clip's length, scaled time
    EXPECT_EQ(gun()->currentammo, 19);
    EXPECT_TRUE(slowMoEnabled(false).empty());
    EXPECT_TRUE(eventsOf("time").empty());
}

TEST_F(RifleTest, DisplayOnlyReloadDoesNothingWhileAReloadIsPending) {
    start();
    gun()->DoReload();
    runFrames(1);
    ASSERT_EQ(reloads().size(), 1u);
    gun()->reload();
    EXPECT_EQ(reloads().size(), 1u);
    EXPECT_TRUE(sounds("play").empty());
}

// Each of the three guards alone holds the display-only reload back.
enum class ReloadGuard { AnyClipPlaying, CannotReload, EmptyClipWaitingForItsReload };

class DisplayOnlyReloadGuardTest : public RifleTest, public ::testing::WithParamInterface<ReloadGuard> {};

TEST_P(DisplayOnlyReloadGuardTest, DoesNothing) {
    start({{"clipSize", 1}});
    switch (GetParam()) {
        case ReloadGuard::AnyClipPlaying:  // the last shot's fire clip
            gun()->ToggleInfiniteAmmo();
            holdFire();
            runFrames(1);
            releaseFire();
            ASSERT_TRUE(animation()->isPlaying("Rifle_fire"));
            break;
        case ReloadGuard::CannotReload:
            gun()->canreload = false;
            break;
        case ReloadGuard::EmptyClipWaitingForItsReload:  // between the last shot and "DoReload"
            holdFire();
            runFrames(1);
            releaseFire();
            runFrames(8);
            ASSERT_FALSE(animation()->isPlaying());
            ASSERT_TRUE(gun()->isreloading);
            ASSERT_TRUE(reloads().empty());
            break;
    }
    clearEvents();
    gun()->reload();
    EXPECT_TRUE(reloads().empty());
    EXPECT_TRUE(sounds("play").empty());
}

INSTANTIATE_TEST_SUITE_P(Guards, DisplayOnlyReloadGuardTest,
                         ::testing::Values(ReloadGuard::AnyClipPlaying, ReloadGuard::CannotReload,
                                           ReloadGuard::EmptyClipWaitingForItsReload),
                         [](const ::testing::TestParamInfo<ReloadGuard>& i) {
                             switch (i.param) {
                                 case ReloadGuard::AnyClipPlaying: return std::string("AnyClipPlaying");
                                 case ReloadGuard::CannotReload: return std::string("CannotReload");
                                 case ReloadGuard::EmptyClipWaitingForItsReload: break;
                             }
                             return std::string("EmptyClipWaitingForItsReload");
                         });

// --- routines left to scene or animation data ------------------------------------------------

TEST_F(RifleTest, SlowMotionExceptionRunsAtFullSpeedThenBackToTheSlowSpeedOnScaledTime) {
    start();
    gun()->SlowMoToggle();
    ASSERT_FLOAT_EQ(fixedStep(), 0.005f);
    clearEvents();
    gun()->startRoutine("reloadSlowMoException", 1.5f);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    runFrames(59);  // 1.5 - 0.5 s of scaled time, at time scale 1
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    runFrames(1);
    EXPECT_FLOAT_EQ(timeScale(), 0.25f);
    // Only the time scale: the fixed step and the flag are left as they were.
    ASSERT_EQ(eventsOf("time").size(), 2u);
    for (const json& e : eventsOf("time")) EXPECT_FLOAT_EQ(e["fixed"].get<float>(), 0.005f);
    EXPECT_TRUE(gun()->slowMoActive);
}

TEST_F(RifleTest, MagazineShellHidesForTheGivenScaledTime) {
    start();
    gun()->SlowMoToggle();
    GameObject* magazineShell = engine().find("MagazineShell");
    gun()->startRoutine("deactivateShell", 0.5f);
    EXPECT_FALSE(magazineShell->activeSelf());
    runFrames(119);  // 0.5 s of scaled time is 2 s of real time at 0.25
    EXPECT_FALSE(magazineShell->activeSelf());
    runFrames(1);
    EXPECT_TRUE(magazineShell->activeSelf());
}

}  // namespace
}  // namespace rd::weapontest
