// RPG, the rocket-launcher screen: launch, the immediate reload when the fire clip ends, the
// rocket shown and hidden, infinite rockets, slow motion and its break during a reload, the
// projectile copies, the distant explosion, the ready step, the ad steps and back navigation.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ads/AdController2.h"
#include "engine/core/scene.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/physics.h"
#include "platform/segment_display.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "weapons/other/RPG.h"

namespace rd {
namespace {

using nlohmann::json;

// The scene's clips and numbers, at 60 frames per second of real time.
constexpr int kFireClipFrames = 36;     // RPG_fire: 0.6 s at speed 1
// Exact frame counts are used below instead of tolerances, so these values must match the clips in
// the scene: 0.6 s * 60 = 36 frames and 2.5 s * 60 = 150 frames.
constexpr int kReloadFrames = 150;      // RPG_reload: 2.5 s
// 150 / 5 = 30 frames. The rocket comes back into view long before the count is refilled at frame
// 150.
constexpr int kRocketBackFrames = 30;   // a fifth of the reload clip
constexpr int kInfiniteBackFrames = 45; // 0.75 s

// Reads the frame number stored in a trace event. Comparing whole frames lets a test pin a step to
// one exact frame, which seconds would not allow without a tolerance.
std::int64_t frameOf(const json& e) { return e["f"].get<std::int64_t>(); }

// Loads the Thumper scene for each test and keeps a raw pointer to its launcher. The pointer
// belongs to the loaded scene, so a test that loads again has to call find again before using rpg.
class RpgTest : public testing::GameFixture {
protected:
    void SetUp() override {
        // A fatal failure inside load would return from load alone; the macro ends SetUp as well,
        // so the lookup below does not run on a scene that failed to load.
        ASSERT_NO_FATAL_FAILURE(load("Thumper"));
        rpg = find<RPG>();
        ASSERT_NE(rpg, nullptr);
    }
    /// Runs the first frame (the ready step); fields changed before it take effect.
    void start() { frame(); }

    bool rocketShown() const { return rpg->rocket->gameObject().activeSelf(); }
    bool playing(const std::string& clip) const { return rpg->myanimation->isPlaying(clip); }
    std::vector<json> launches() const { return events("sound", {{"clip", "rpg_launch"}}); }
    std::vector<json> reloadSounds() const { return events("sound", {{"clip", "rpg_reload"}}); }
    // Collects the live copies by object name, skipping those already marked destroyed. The
    // pointers are borrowed from the scene and go stale once a copy is removed, so call this again
    // after frames in which copies may have gone.
    std::vector<GameObject*> projectiles() {
        std::vector<GameObject*> out;
        for (const auto& o : engine().activeScene()->objects())
            if (o->name() == "RocketProjectile" && !o->destroyed()) out.push_back(o.get());
        return out;
    }
    std::string shown() { return find<SegmentDisplay>()->text(); }
    float timeScale() { return engine().time().timeScale(); }
    float fixedStep() { return engine().time().fixedDeltaTime(); }
    Toggle* slowMoToggle() { return rpg->slowMoBtn_v2; }

    RPG* rpg = nullptr;
};

// --- Launch and reload -------------------------------------------------------------------------

TEST_F(RpgTest, OneRocketHeldLaunchesReloadsAtTheEndOfTheFireClipAndLaunchesAgain) {
    start();
    EXPECT_TRUE(rocketShown());
    EXPECT_EQ(shown(), "1");

    // The touch is held from here to the end of the test. That is what makes the reload and the
    // second launch follow without further input.
    fireDown();
    frame();
    const auto launch = launches();
    ASSERT_EQ(launch.size(), 1u);
    const std::int64_t launchFrame = frameOf(launch[0]);
    EXPECT_EQ(launch[0]["op"], "oneshot");
    EXPECT_EQ(launch[0]["volume"], 1.0);
    EXPECT_FALSE(rocketShown());
    EXPECT_EQ(rpg->currentammo, 0);
    EXPECT_EQ(shown(), "0");
    EXPECT_EQ(count("haptic", {{"kind", "heavy"}}), 1u);
    // One launch makes two separate smoke bursts, ten particles and then a single one, so each is
    // matched by its own count.
    EXPECT_EQ(count("particles", {{"object", "MuzzleSmoke"}, {"op", "emit"}, {"count", 10}}), 1u);
    EXPECT_EQ(count("particles", {{"object", "MuzzleSmoke"}, {"op", "emit"}, {"count", 1}}), 1u);
    EXPECT_TRUE(reloadSounds().empty()) << "the reload asked for by the last launch is refused";

    ASSERT_TRUE(runUntil([&] { return playing("RPG_reload"); }));
    const auto reload = reloadSounds();
    ASSERT_EQ(reload.size(), 1u);
    // No delay and no dry click: the first frame without the fire clip starts the reload.
    EXPECT_EQ(frameOf(reload[0]), launchFrame + kFireClipFrames);
    EXPECT_EQ(reload[0]["volume"], 0.7);
    EXPECT_EQ(count("sound", {{"clip", "empty_click"}}), 0u);
    // The slow-motion toggle is locked for the whole reload and must be freed by the refill, which
    // is checked further down.
    EXPECT_FALSE(slowMoToggle()->interactable);
    EXPECT_TRUE(rpg->isreloading);

    const std::int64_t reloadFrame = frameOf(reload[0]);
    ASSERT_TRUE(runUntil([&] { return rocketShown(); }));
    // The last matching event is taken because the trace still holds everything since the test
    // began.
    EXPECT_EQ(frameOf(events("active", {{"object", "LoadedRocket"}, {"on", true}}).back()),
              reloadFrame + kRocketBackFrames);
    EXPECT_EQ(rpg->currentammo, 0) << "the count waits for the end of the reload clip";

    ASSERT_TRUE(runUntil([&] { return rpg->currentammo == 1; }));
    const auto refill = events("display", {{"text", "1"}});
    // Rocket and count return at different times: with the reload starting at frame R, the rocket
    // shows at R + 30 and the display goes back to 1 at R + 150.
    EXPECT_EQ(frameOf(refill.back()), reloadFrame + kReloadFrames);
    EXPECT_TRUE(slowMoToggle()->interactable);

    // Still held: the next launch follows, and the frame in which the reload clip ended does
    // not start a second reload.
    ASSERT_TRUE(runUntil([&] { return launches().size() == 2; }, 10));
    EXPECT_EQ(reloadSounds().size(), 1u);
    EXPECT_TRUE(rpg->isreloading) << "set by the first reload for the life of the screen";
}

// The automatic reload depends on the touch still being held when the fire clip is over. The 180
// frames waited here run far past the 36 of that clip, so a reload that ignored the lifted finger
// would show up in the trace.
TEST_F(RpgTest, LiftingBeforeTheFireClipEndsLeavesTheLauncherEmptyUntilTheNextTouch) {
    start();
    fireDown();
    frame();
    fireUp();
    frames(3 * kFps);
    EXPECT_TRUE(reloadSounds().empty());
    EXPECT_FALSE(rocketShown());
    EXPECT_EQ(shown(), "0");

    // With an empty launcher the new touch is spent on the reload, so the launch count stays at
    // one.
    fireDown();
    frame();
    EXPECT_EQ(reloadSounds().size(), 1u) << "the touch reloads at once";
    EXPECT_TRUE(playing("RPG_reload"));
    EXPECT_EQ(launches().size(), 1u) << "and does not launch";
}

TEST_F(RpgTest, ALoadOfSeveralFiresOnWithTheRocketHidden) {
    // Must be set before the first frame, since the ready step fills the launcher and the display
    // from it.
    rpg->clipSize = 3;
    start();
    EXPECT_EQ(shown(), "3");
    fireDown();
    // Launches are one fire clip apart, so the third comes 72 frames after the first; the limit of
    // 3 * 36 + 5 = 113 leaves room for it.
    ASSERT_TRUE(runUntil([&] { return launches().size() == 3; }, 3 * kFireClipFrames + 5));
    const auto shots = launches();
    EXPECT_EQ(frameOf(shots[1]) - frameOf(shots[0]), kFireClipFrames);
    EXPECT_EQ(count("active", {{"object", "LoadedRocket"}, {"on", true}}), 0u);
    // Checked at the moment of the third launch, while its fire clip is still playing, so the
    // reload that follows an empty launcher has not begun yet.
    EXPECT_TRUE(reloadSounds().empty());
}

// The shake detector calls reload() at any moment; the launcher decides.
TEST_F(RpgTest, ReloadRequestsOutsideTheUpdate) {
    start();
    // Called directly, with no touch and no frame in between: the sound and the clip must start
    // inside the call itself.
    rpg->reload();  // a full launcher reloads too
    EXPECT_EQ(reloadSounds().size(), 1u);
    EXPECT_TRUE(playing("RPG_reload"));
    // One frame more than the clip, so the step that ends the reload has run by the time the count
    // is read.
    frames(kReloadFrames + 1);
    EXPECT_EQ(rpg->currentammo, 1);
    EXPECT_TRUE(rocketShown());

    fireDown();
    frame();
    ASSERT_TRUE(playing("RPG_fire"));
    clearTrace();
    rpg->reload();  // during the fire clip
    EXPECT_TRUE(reloadSounds().empty());
    EXPECT_FALSE(playing("RPG_reload"));

    // Lifting the finger keeps the empty launcher from reloading by itself, and waiting out the
    // fire clip removes the other ground for refusal. That leaves canreload as the one thing that
    // can stop the request below.
    fireUp();
    frames(kFireClipFrames + 1);
    rpg->canreload = false;
    rpg->reload();
    EXPECT_TRUE(reloadSounds().empty());
}

// --- Infinite rockets --------------------------------------------------------------------------

TEST_F(RpgTest, InfiniteRocketsComeBackAfterThreeQuartersOfASecondAndNeverReload) {
    start();
    press("InfiniteAmmoToggle");
    frames(2);  // the lifted finger is gone from the touches after one frame
    EXPECT_TRUE(rpg->infiniteAmmo);
    EXPECT_EQ(shown(), "--");

    fireDown();
    frame();
    const std::int64_t first = frameOf(launches().at(0));
    EXPECT_FALSE(rocketShown());
    // canfire is what holds the next launch back in this mode. It is cleared by the launch and set
    // again together with the rocket's return.
    EXPECT_FALSE(rpg->canfire);
    ASSERT_TRUE(runUntil([&] { return rocketShown(); }));
    EXPECT_EQ(frameOf(events("active", {{"object", "LoadedRocket"}, {"on", true}}).back()),
              first + kInfiniteBackFrames);
    EXPECT_TRUE(rpg->canfire);
    ASSERT_TRUE(runUntil([&] { return launches().size() == 2; }, 5));
    // The rocket returns on frame 45 and the held touch launches on the next, so launches in this
    // mode are 46 frames apart.
    EXPECT_EQ(frameOf(launches()[1]), first + kInfiniteBackFrames + 1);

    ASSERT_TRUE(runUntil([&] { return launches().size() == 4; }));
    // Infinite mode still subtracts one per launch: 1 - 4 = -3. The display hides this behind the
    // dashes.
    EXPECT_EQ(rpg->currentammo, -3) << "the count falls on below zero";
    EXPECT_EQ(shown(), "--");
    EXPECT_TRUE(reloadSounds().empty());

    // The finger is lifted before the mode is left; a held touch could launch the refilled rocket
    // before the count is read.
    fireUp();
    frame();
    press("InfiniteAmmoToggle");
    frame();
    EXPECT_FALSE(rpg->infiniteAmmo);
    // Leaving the mode refills the launcher at once, from -3 to 1, with no reload clip.
    EXPECT_EQ(rpg->currentammo, 1);
    EXPECT_EQ(shown(), "1");
}

// --- Slow motion -------------------------------------------------------------------------------

TEST_F(RpgTest, LaunchPitchNarrowsInSlowMotion) {
    struct Case {
        bool slowMotion;
        float lo, hi;
    };
    // Each case loads the scene anew, so a time scale or ammo mode set by one case does not carry
    // over through the old launcher.
    for (const Case c : {Case{false, 0.9f, 1.0f}, Case{true, 0.9f, 0.91f}}) {
        SCOPED_TRACE(c.slowMotion ? "slow motion" : "normal time");
        ASSERT_NO_FATAL_FAILURE(load("Thumper"));
        rpg = find<RPG>();
        clearTrace();
        start();
        // Infinite mode gives twelve launches in a row without a reload, which in slow motion
        // would put time back to normal speed.
        rpg->infiniteAmmo = true;
        if (c.slowMotion) rpg->SlowMoToggle();
        fireDown();
        // 300 frames are allowed per launch. Even if the 45-frame wait is stretched five times by
        // the 0.2 time scale, it takes 225.
        ASSERT_TRUE(runUntil([&] { return launches().size() == 12; }, 12 * 300));
        fireUp();
        frame();
        // Both start outside the possible pitches on the far side, so the first launch replaces
        // them.
        float lowest = 2.0f, highest = 0.0f;
        for (const json& e : launches()) {
            lowest = std::min(lowest, e["pitch"].get<float>());
            highest = std::max(highest, e["pitch"].get<float>());
        }
        EXPECT_GE(lowest, c.lo);
        EXPECT_LE(highest, c.hi);
        // The bounds alone would accept a constant pitch. Requiring a quarter of the range, 0.025
        // in normal time and 0.0025 in slow motion, shows that the pitch really varies.
        EXPECT_GT(highest - lowest, (c.hi - c.lo) / 4) << "the draws spread over the range";
    }
}

TEST_F(RpgTest, AReloadInSlowMotionRunsAtNormalSpeedThenSlowMotionResumes) {
    start();
    press("SlowMoToggle");
    frame();
    EXPECT_FLOAT_EQ(timeScale(), 0.2f);
    // The fixed step shrinks with the time scale: 0.02 * 0.2 = 0.004.
    EXPECT_FLOAT_EQ(fixedStep(), 0.004f);

    fireDown();
    ASSERT_TRUE(runUntil([&] { return playing("RPG_reload"); }, 400));
    const std::int64_t reloadFrame = frameOf(reloadSounds().at(0));
    // At a fifth of normal speed the 36-frame clip lasts 180 frames, which also explains the limit
    // of 400 above.
    EXPECT_EQ(reloadFrame - frameOf(launches().at(0)), 5 * kFireClipFrames) << "the fire clip ran slow";
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.004f) << "the fixed step stays at its slow-motion value";
    EXPECT_EQ(reloadSounds()[0]["pitch"], 1.0);
    // The flag stays set while time runs at normal speed. It is how the end of the reload can tell
    // that slow motion has to come back.
    EXPECT_TRUE(rpg->slowMoActive);
    // Without this the refilled rocket would be launched by the held touch, and the count checked
    // at the end could already be 0.
    fireUp();

    // The toggle does not respond during the reload.
    frames(10);
    press("SlowMoToggle");
    frame();
    EXPECT_TRUE(rpg->slowMoActive);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_TRUE(slowMoToggle()->isOn);

    // The reload itself ran at scale 1, so the first drop below 1 marks slow motion coming back,
    // 150 real frames after the reload began.
    ASSERT_TRUE(runUntil([&] { return timeScale() < 1.0f; }));
    EXPECT_EQ(frameOf(events("time", {{"scale", 0.2}}).back()), reloadFrame + kReloadFrames);
    EXPECT_FLOAT_EQ(timeScale(), 0.2f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.004f);
    EXPECT_EQ(rpg->currentammo, 1);
    EXPECT_TRUE(slowMoToggle()->interactable);
}

TEST_F(RpgTest, SlowMotionToggledWhileTheReloadClipPlaysIsRefused) {
    start();
    rpg->reload();
    clearTrace();
    // The direct call bypasses the locked toggle, so the refusal tested here is the one inside
    // SlowMoToggle: it plays the dry click and changes neither the flag nor the time scale.
    rpg->SlowMoToggle();
    EXPECT_EQ(count("sound", {{"clip", "empty_click"}, {"volume", 1.0}}), 1u);
    EXPECT_FALSE(rpg->slowMoActive);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(count("sound", {{"clip", "speed_down"}}), 0u);
}

// --- Projectile, muzzle, explosion -------------------------------------------------------------

TEST_F(RpgTest, EveryLaunchLeavesAFlyingCopyOfTheProjectile) {
    rpg->clipSize = 3;
    start();
    // Taken before the launch, as the reference for both the starting place and the distance
    // flown.
    const Vec3 launchPoint = rpg->projectilePos->position();
    fireDown();
    frame();
    auto copies = projectiles();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_FLOAT_EQ(copies[0]->transform().position().z, launchPoint.z);
    EXPECT_EQ(copies[0]->transform().rotation(), rpg->projectilePos->rotation());
    frames(10);
    EXPECT_GT(copies[0]->transform().position().z, launchPoint.z + 1.0f) << "it flies forward";
    EXPECT_GT(copies[0]->getComponent<RigidBody>()->velocity().z, 0.0f);

    ASSERT_TRUE(runUntil([&] { return launches().size() == 3; }));
    fireUp();
    frames(2);
    EXPECT_EQ(projectiles().size(), 3u) << "the launcher never removes a copy";
    // The authored rocket goes by itself, so endless infinite-mode launches do not pile up.
    frames(10 * kFps);
    // The list is fetched again because the pointers in copies may now refer to removed objects.
    EXPECT_TRUE(projectiles().empty());
}

TEST_F(RpgTest, MuzzleFlashTurnsAtRandomAndShowsForAFifthOfASecond) {
    start();
    fireDown();
    frame();
    fireUp();
    GameObject& muzzle = rpg->muzzle->gameObject();
    EXPECT_TRUE(muzzle.activeSelf());
    const Vec3 angles = rpg->muzzle->localEulerAngles();
    // The random turn is a roll about the z axis, so x and y must stay at zero; the z angle is
    // left unchecked because its value is drawn at launch.
    EXPECT_NEAR(angles.x, 0.0f, 1e-3f);
    EXPECT_NEAR(angles.y, 0.0f, 1e-3f);
    // 0.2 s is 12 frames: the flash is still lit 11 frames after the launch and goes out on the
    // twelfth.
    frames(11);
    EXPECT_TRUE(muzzle.activeSelf());
    frame();
    EXPECT_FALSE(muzzle.activeSelf());
}

TEST_F(RpgTest, DistantExplosionNeedsFourClips) {
    struct Case {
        std::size_t clips;
        std::size_t expected;
    };
    for (const Case c : {Case{4, 1}, Case{3, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.clips);
        ASSERT_NO_FATAL_FAILURE(load("Thumper"));
        rpg = find<RPG>();
        // Resized before the first frame and the launch. Three clips must give the same silence as
        // none, so the launcher has to check for four before picking one.
        rpg->ExplosionSounds.resize(c.clips);
        clearTrace();
        start();
        fireDown();
        frame();
        fireUp();
        const double launchTime = launches().at(0)["t"].get<double>();
        // Three seconds cover the longest delay of two, so a missing explosion is truly missing
        // and not merely late.
        frames(3 * kFps);
        std::vector<json> booms;
        for (const json& e : events("sound", {{"op", "oneshot"}}))
            if (e["clip"].get<std::string>().starts_with("rpg_explosion")) booms.push_back(e);
        ASSERT_EQ(booms.size(), c.expected);
        for (const json& e : booms) {
            const double delay = e["t"].get<double>() - launchTime;
            EXPECT_GE(delay, 1.25 - 1e-6);
            // The sound can start only on a frame, so it may come up to one frame after the drawn
            // delay.
            EXPECT_LE(delay, 2.0 + 1.0 / kFps);
            EXPECT_GE(e["volume"].get<float>(), 0.65f);
            EXPECT_LE(e["volume"].get<float>(), 0.8f);
        }
    }
}

// --- Frame: input gating, ready step, back navigation ------------------------------------------

TEST_F(RpgTest, ATouchOnAToggleDoesNotLaunch) {
    start();
    // Fire is held while the toggle is being pressed, so a launcher that looked at the button
    // alone would launch.
    engine().input().setButton("Fire1", true);
    press("InfiniteAmmoToggle");
    frames(5);
    EXPECT_TRUE(launches().empty()) << "the control holds the selection";
    fireDown();  // a touch that begins away from every control
    frame();
    EXPECT_EQ(launches().size(), 1u);
}

TEST_F(RpgTest, AFingerRestingOnAControlHoldsTheLaunchBackWithoutASelection) {
    constexpr int kRestingFinger = 5;
    start();
    UiControl* toggle = engine().find("InfiniteAmmoToggle")->getComponent<UiControl>();
    // The touch lands at the centre of the control, x + w / 2 and y + h / 2, so it is clearly
    // inside its rectangle.
    engine().input().touchDown(kRestingFinger, toggle->x + toggle->w / 2,
                               toggle->y + toggle->h / 2);
    engine().input().setPointerDown();
    engine().ui().pressThisFrame(toggle, kRestingFinger);
    frame();
    fireDown();  // a second finger, away from the controls, clears the selection
    frame();
    // These two preconditions separate this case from the selection test above: nothing is
    // selected, and the resting finger is the first touch, so its place over the control is what
    // holds the launch back.
    ASSERT_EQ(engine().ui().selected(), nullptr);
    ASSERT_EQ(engine().input().touch(0).fingerId, kRestingFinger);
    frames(5);
    EXPECT_TRUE(launches().empty()) << "the first touch rests on a control";

    engine().input().touchUp(kRestingFinger);
    frames(2);  // lifted over the control, then gone
    // The second finger has been down all along, so the launch needs no new touch once the resting
    // one is gone.
    EXPECT_EQ(launches().size(), 1u);
}

TEST_F(RpgTest, ReadyStepShowsTheRocketUntilAReloadHasRun) {
    start();
    // Both things the ready step must restore are undone first, so the checks after doNormal
    // cannot pass on the state left by start.
    rpg->canfire = false;
    rpg->rocket->gameObject().setActive(false);
    rpg->doNormal();
    EXPECT_TRUE(rpg->canfire);
    EXPECT_TRUE(rocketShown());
    EXPECT_TRUE(reloadSounds().empty());

    // A completed reload leaves isreloading set, and that switches doNormal from showing the
    // rocket to reloading.
    rpg->reload();
    frames(kReloadFrames + 1);
    rpg->rocket->gameObject().setActive(false);
    clearTrace();
    rpg->doNormal();
    EXPECT_EQ(reloadSounds().size(), 1u) << "once reloaded, the ready step reloads again";
    // The rocket stays hidden here because the new reload shows it only after 30 frames.
    EXPECT_FALSE(rocketShown());
}

// The ready step stops every clip, the reload clip among them, and reloads again: the cut
// reload starts over rather than being refused as still under way, and only the new one
// refills the launcher and frees the toggle.
TEST_F(RpgTest, ReadyStepDuringAReloadStartsTheReloadOver) {
    for (const bool slowMo : {false, true}) {
        SCOPED_TRACE(slowMo ? "in slow motion" : "at normal speed");
        ASSERT_NO_FATAL_FAILURE(load("Thumper"));
        rpg = find<RPG>();
        start();
        if (slowMo) rpg->SlowMoToggle();
        clearTrace();
        rpg->reload();
        ASSERT_TRUE(playing("RPG_reload"));
        frames(kReloadFrames / 2);
        // Computed before the frame is run, so it names the frame in which doNormal is called and
        // from which the new 150-frame reload is counted.
        const std::int64_t restart = engine().time().frameCount() + 1;
        frame();
        rpg->doNormal();
        EXPECT_TRUE(playing("RPG_reload"));
        EXPECT_EQ(reloadSounds().size(), 2u);
        EXPECT_EQ(count("anim", {{"op", "play"}, {"clip", "RPG_reload"}}), 2u);

        // The launcher was full when reload was called, so without this the wait below would end
        // at once on the old count of 1.
        rpg->currentammo = 0;  // shows when the refill lands
        ASSERT_TRUE(runUntil([&] { return rpg->currentammo == 1; }, 2 * kReloadFrames));
        // The first reload would have refilled the launcher about 75 frames after the restart. A
        // refill at 150 shows that its remaining steps were dropped.
        EXPECT_EQ(engine().time().frameCount(), restart + kReloadFrames)
            << "the new reload's refill, not the old one's";
        EXPECT_TRUE(slowMoToggle()->interactable);
        EXPECT_EQ(count("toggle", {{"object", "SlowMoToggle"}, {"enabled", true}}), 1u);
        frames(5);
        // The trace was cleared after slow motion was switched on, so any event with this scale
        // comes from a reload resuming it.
        const auto resumed = events("time", {{"scale", 0.2}});
        if (slowMo) {
            ASSERT_EQ(resumed.size(), 1u) << "slow motion resumes once, after the new reload";
            EXPECT_EQ(frameOf(resumed[0]), restart + kReloadFrames);
        } else {
            EXPECT_TRUE(resumed.empty());
        }
    }
}

// The launcher's ad steps and back navigation by category, through the frame it composes.
TEST_F(RpgTest, AdStepsFollowTheControllersSwitchesAndBackLeadsByCategory) {
    loadText("AdsHost", R"({"objects": [
                 { "name": "Ads", "components": [ { "type": "AdController2" } ] } ]})");
    // The controller comes from a scene of its own and is used through this pointer across all the
    // loads below, so it has to outlive the scene that created it.
    AdController2* ads = AdController2::instance;
    ASSERT_NE(ads, nullptr);
    ads->bannerView = engine().ads().makeBanner("test-banner");
    struct Case {
        const char* name;
        bool adsDisabled;
        bool screenshots;
        int categoryNo;
        const char* scene;  // nullptr: back leads nowhere
    };
    const Case cases[] = {
        {"ads on, the heavy list", false, false, 3, "CategoryHeavy"},
        {"taking screenshots, build index 1", false, true, 0, "Categories"},
        {"ads disabled, the main menu", true, false, 99, "MainMenu"},
        {"an unknown category", false, false, 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The switches are set before the load because the launcher acts on them when it is
        // enabled, which has happened by the end of its first frame.
        ads->areAdsDisabled = c.adsDisabled;
        ads->takingScreenshots = c.screenshots;
        ads->interstitial = engine().ads().makeLoadedInterstitial("test-unit");
        clearTrace();
        ASSERT_NO_FATAL_FAILURE(load("Thumper"));
        rpg = find<RPG>();
        ASSERT_NE(rpg, nullptr);
        // Replaces the authored category before the first frame; the back step at the end of the
        // case goes by this number.
        rpg->categoryNo = c.categoryNo;
        start();
        const std::size_t banners = c.adsDisabled ? 0u : 1u;
        EXPECT_EQ(count("ads", {{"op", "banner_show"}}), banners);
        // The two switches act separately: disabling ads stops the banner but leaves its
        // background up, while taking screenshots hides the background and still shows the banner.
        EXPECT_EQ(engine().find("BannerBG")->activeSelf(), !c.screenshots);
        EXPECT_EQ(engine().display().sleepTimeout(), Display::kNeverSleep);
        rpg->setEnabled(false);
        rpg->setEnabled(true);
        EXPECT_EQ(count("ads", {{"op", "banner_show"}}), 2 * banners) << "each time it is enabled";

        // Resuming asks for the app-open ad only once the pacing timer has run out.
        AppOpenAdManager* appOpen = AppOpenAdManager::Instance();
        // A baseline is taken because the manager is shared by all cases and its count keeps
        // growing.
        const int asked = appOpen->requests();
        ads->timer = 0.5f;
        engine().pause(true);
        engine().pause(false);
        EXPECT_EQ(appOpen->requests(), asked);
        ads->timer = 0.0f;
        engine().pause(true);
        // Going into the background asks for nothing, even with the timer run out; the request
        // belongs to the resume.
        EXPECT_EQ(appOpen->requests(), asked);
        engine().pause(false);
        EXPECT_EQ(appOpen->requests(), asked + 1);

        // Slow motion is switched on so that the back step has something to undo, also in the case
        // where it leads to no scene.
        rpg->SlowMoToggle();
        // A timer that has run out lets the interstitial through on the way back.
        ads->timer = -1.0f;
        clearTrace();
        back();
        frame();
        EXPECT_FLOAT_EQ(timeScale(), 1.0f);
        EXPECT_FLOAT_EQ(fixedStep(), 0.02f);
        // The interstitial depends on the ad switch and not on the destination: with the unknown
        // category it is shown although the scene stays and no click is heard.
        EXPECT_EQ(count("ads", {{"op", "interstitial_show"}}), c.adsDisabled ? 0u : 1u);
        EXPECT_EQ(count("sound", {{"clip", "click"}, {"volume", 0.7}}), c.scene ? 1u : 0u);
        EXPECT_EQ(engine().activeName(), c.scene ? c.scene : "Thumper");
    }
}

TEST_F(RpgTest, BackInSlowMotionRestoresTimeAndGoesToTheHeavyList) {
    start();
    press("SlowMoToggle");
    frame();
    back();
    frame();
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.02f);
    EXPECT_EQ(count("sound", {{"clip", "click"}, {"volume", 0.7}}), 1u);
    // No category is set in this test, so the destination comes from the number authored in the
    // scene.
    EXPECT_EQ(engine().activeName(), "CategoryHeavy");
}

}  // namespace
}  // namespace rd
