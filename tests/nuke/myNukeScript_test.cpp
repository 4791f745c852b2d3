/*
 * Runs the nuke screen frame by frame and checks when each effect of a blast reaches the trace.
 * Most tests load the small scene of loadNuke, some with fields overridden, queue a press, advance
 * with runToGameTime and compare the recorded event times. A queued press is handled in the next
 * frame, so a test that needs an exact moment stops one frame short of it. Where the press is the
 * first thing a test does, it falls at time 0 and trace times equal delays.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ads/AdController2.h"
#include "nuke/CameraShake.h"
#include "nuke/nuke_fixture.h"
#include "platform/destruction.h"
#include "platform/physics.h"
#include "platform/time.h"

namespace rd::testing {
namespace {

using nlohmann::json;
// Length of one frame at 60 frames per second. Half of it is the usual tolerance, so an event that
// comes a whole frame early or late fails its check.
constexpr double kFrame = 1.0 / 60.0;

class NukeScreenTest : public NukeFixture {};

/// The game time of the only event matching, or -1 when there is not exactly one.
double onlyTime(const std::vector<double>& times) { return times.size() == 1 ? times[0] : -1.0; }

// The press falls at 0 and the blast at 3, and the later steps follow from those: the start
// message at 3.1, the end at 28, 25 s after the blast. The run stops at 34, just past the last
// step at 33.
TEST_F(NukeScreenTest, OnePressRunsTheWholeTimelineWithDefaults) {
    ASSERT_NO_FATAL_FAILURE(loadNuke());
    press("NukeButton");
    runToGameTime(34.0);

    struct Step {
        const char* what;
        std::string ev;
        json match;
        double at;
    };
    // A match lists only the fields that tell one event from its like; the two position shakes,
    // for instance, differ by strength, 0.5 against 0.05.
    const std::vector<Step> steps = {
        {"explosion sound", "sound", {{"op", "oneshot"}, {"clip", "boom"}, {"volume", 1}}, 0.0},
        {"haptic pulse", "haptic", {{"kind", "heavy"}}, 0.0},
        {"button tween", "tween", {{"op", "play"}, {"id", "nukeButtonTween"}, {"count", 1}}, 0.0},
        {"white flash", "fade", {{"op", "start"}, {"alpha", 1}, {"seconds", 5}}, 3.0},
        {"flash gone", "fade", {{"op", "end"}}, 8.0},
        {"alarm", "sound", {{"op", "oneshot"}, {"clip", "alarm"}, {"volume", 0.1}}, 3.0},
        {"ground churn", "spawn", {{"template", "Churn"}}, 3.0},
        {"blast", "spawn", {{"template", "Blast"}}, 3.0},
        {"dust wall", "spawn", {{"template", "DustWall"}}, 3.0},
        {"shock wall", "spawn", {{"template", "ShockWall"}}, 3.0},
        {"first shake", "tween", {{"op", "start"}, {"kind", "shakePosition"}, {"strength", 0.5}, {"duration", 6}}, 3.1},
        {"first shake, turning", "tween", {{"op", "start"}, {"kind", "shakeRotation"}, {"strength", 0.5}}, 3.1},
        {"start message", "broadcast", {{"message", "OnNukeStart"}}, 3.1},
        {"boom loop", "sound", {{"op", "play"}, {"clip", "boom_loop"}, {"loop", true}}, 3.1},
        {"wind zone on", "active", {{"object", "Wind"}, {"on", true}}, 8.0},
        {"second shake", "tween", {{"op", "start"}, {"kind", "shakePosition"}, {"strength", 0.05}}, 9.1},
        {"wind sound", "sound", {{"op", "oneshot"}, {"clip", "wind"}, {"volume", 1}}, 17.0},
        {"end message", "broadcast", {{"message", "OnNukeEnd"}}, 28.0},
        {"boom loop stops", "sound", {{"op", "stop"}, {"source", "NukeAudio"}}, 28.0},
        {"tweens rewound", "tween", {{"op", "rewindAll"}}, 28.0},
        {"debris cleared", "debris", {{"op", "limit"}, {"limit", 0}}, 28.0},
        {"next model", "spawn", {{"template", "Car"}}, 29.5},
        {"debris kept again", "debris", {{"op", "limit"}, {"limit", 100}}, 31.0},
        {"wind zone off", "active", {{"object", "Wind"}, {"on", false}}, 33.0},
    };
    for (const Step& s : steps) {
        // onlyTime gives -1 for no event as well as for several, and no step is due before 0, so
        // this one comparison also proves that each step happened exactly once.
        const double at = onlyTime(timesOf(s.ev, s.match));
        EXPECT_NEAR(at, s.at, kFrame / 2) << s.what << " (" << s.ev << " " << s.match.dump() << ")";
    }
    EXPECT_EQ(count("spawn", {{"template", "House"}}), 1u) << "slot 0 placed once, at creation";

    std::vector<std::string> logs;
    for (const auto& l : engine().log().lines())
        if (!l.error) logs.emplace_back(l.text);
    EXPECT_EQ(logs, (std::vector<std::string>{"Nuke broadcasted start25", "Nuke broadcasted over25"}));
    EXPECT_FALSE(screen().nukeRoutineActive);
    // Slots count from 0, so 1 is the car, held in prefabGO2; prefabGO1 held the house of slot 0.
    EXPECT_EQ(screen().activePrefab, 1);
    EXPECT_EQ(screen().prefabGO1, nullptr) << "the old model is destroyed";
    EXPECT_NE(screen().prefabGO2, nullptr);
}

TEST_F(NukeScreenTest, TheButtonTweenMovesTheButtonAwayAndTheEndBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(loadNuke());
    auto* button = engine().find("NukeButton")->getComponent<Button>();
    press("NukeButton");
    // One second is enough for the tween to finish. The button then stays away until the tweens
    // are rewound at 28, which is why the second look is at 28.1.
    runToGameTime(1.0);
    EXPECT_FLOAT_EQ(button->y, 1.2f);
    runToGameTime(28.1);
    EXPECT_FLOAT_EQ(button->y, 0.7f);
}

// Three phases of a blast treat a press differently: while arming it still gives a tween play and
// a pulse, in the lock-out it gives nothing, and from 29 s it starts a new blast.
TEST_F(NukeScreenTest, PressesDuringTheBlastStartNoSecondBlast) {
    ASSERT_NO_FATAL_FAILURE(loadNuke());
    press("NukeButton");
    runToGameTime(1.0);
    press("NukeButton");  // arming: only a tween play and a pulse
    runToGameTime(10.0);
    press("NukeButton");  // locked out: nothing at all
    // Stopping a frame early puts the press into the frame at 28.5, after the end message at 28
    // but before the lock-out is over, so the end of the blast alone does not free the button.
    runToGameTime(28.5 - kFrame);
    press("NukeButton");  // in the frame at 28.5: still locked (the lock-out ends at 29)
    runToGameTime(29.0 - kFrame);
    press("NukeButton");  // in the frame at 29: accepted
    frame();
    runToGameTime(40.0);

    // The three are the presses at 0, about 1 and 29 s; those at about 10 and 28.5 s leave no
    // trace. Only the first and the last start a blast, hence two explosions and two flashes, the
    // second flash at 29 + 3 = 32.
    EXPECT_EQ(timesOf("tween", {{"op", "play"}}).size(), 3u);
    EXPECT_EQ(count("haptic", {{"kind", "heavy"}}), 3u);
    const auto explosions = timesOf("sound", {{"op", "oneshot"}, {"clip", "boom"}});
    ASSERT_EQ(explosions.size(), 2u);
    EXPECT_NEAR(explosions[1], 29.0, kFrame / 2);
    const auto fades = timesOf("fade", {{"op", "start"}});
    ASSERT_EQ(fades.size(), 2u);
    EXPECT_NEAR(fades[1], 32.0, kFrame / 2);
}

// The second blast comes at 29 + 3 = 32, one second before the first blast's wind would go off at
// 33. That earlier switch-off must not happen, or the second blast would lose its wind.
TEST_F(NukeScreenTest, BackToBackBlastsLeaveTheWindOnForEachBlastOnly) {
    ASSERT_NO_FATAL_FAILURE(loadNuke());
    press("NukeButton");
    runToGameTime(29.0 - kFrame);
    press("NukeButton");  // the earliest accepted press: its wind is given while the first still blows
    frame();
    runToGameTime(70.0);
    const auto on = timesOf("active", {{"object", "Wind"}, {"on", true}});
    const auto off = timesOf("active", {{"object", "Wind"}, {"on", false}});
    ASSERT_EQ(on.size(), 1u) << "still on when the second blast asks for it";
    EXPECT_NEAR(on[0], 8.0, kFrame / 2);
    // A single off event shows that the one due at 33 was dropped and that the wind still ends, at
    // 57.
    ASSERT_EQ(off.size(), 1u) << "and off again, not left blowing";
    EXPECT_NEAR(off[0], 32.0 + 25.0, kFrame / 2) << "25 s after the second blast gave it again";
}

TEST_F(NukeScreenTest, BlastsShowTheModelsInSlotOrderAndWrapAfterTheFourth) {
    ASSERT_NO_FATAL_FAILURE(loadNuke());
    for (int i = 0; i < 5; ++i) {
        press("NukeButton");
        frame();
        // Presses are 30 s apart, beyond the 29 s lock-out, and each round runs past 29.5 s, when
        // the next model is placed.
        runToGameTime(30.0 * (i + 1));
    }
    std::vector<std::string> models;
    for (const auto& e : events("spawn")) {
        const std::string t = e["template"];
        // Churn, blast and walls are spawned too, so only the four model templates are kept.
        if (t == "House" || t == "Car" || t == "Tower" || t == "Trees") models.push_back(t);
    }
    // Six models for five blasts: the house placed at creation, then one after each blast. The
    // slot is 5 modulo 4 = 1, the car again.
    EXPECT_EQ(models, (std::vector<std::string>{"House", "Car", "Tower", "Trees", "House", "Car"}));
    EXPECT_EQ(screen().activePrefab, 1);
    const auto cars = events("spawn", {{"template", "Car"}});
    ASSERT_FALSE(cars.empty());
    EXPECT_EQ(cars[0]["at"], json::parse("[2,0,40]")) << "each slot at its own position";
}

TEST_F(NukeScreenTest, SlowMotionStretchesEveryDelayAndLeavesTheFixedStep) {
    ASSERT_NO_FATAL_FAILURE(loadNuke());
    press("SlowMoToggle");
    frame();
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 0.25f);
    EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime(), Time::kDefaultFixedStep);
    // Taken before the press is queued, because the press is handled in that next frame. This is
    // real time, as the delays below are. The loop that follows gives up at 200 s, well beyond the
    // end expected at 28 * 4 = 112 s, so a blast that never ends fails the test instead of hanging
    // it.
    const double pressedAt = nextFrameTime();
    press("NukeButton");
    while (count("broadcast", {{"message", "OnNukeEnd"}}) == 0 && nextFrameTime() < 200.0) frame();

    struct Delay {
        const char* what;
        std::string ev;
        json match;
        double game;  // seconds of game time after the press
    };
    const std::vector<Delay> delays = {
        {"flash", "fade", {{"op", "start"}}, 3.0},
        {"start message", "broadcast", {{"message", "OnNukeStart"}}, 3.1},
        {"wind zone", "active", {{"object", "Wind"}, {"on", true}}, 8.0},
        {"second shake", "tween", {{"op", "start"}, {"strength", 0.05}, {"kind", "shakePosition"}}, 9.1},
        {"wind sound", "sound", {{"op", "oneshot"}, {"clip", "wind"}}, 17.0},
        {"end", "broadcast", {{"message", "OnNukeEnd"}}, 28.0},
    };
    for (const Delay& d : delays) {
        const double rt = onlyTime(realTimesOf(d.ev, d.match));
        // At scale 0.25 each game second takes four real ones: the flash at 3 comes after 12 s,
        // the wind sound at 17 after 68 s. Two real frames of tolerance are only 1/120 s of game
        // time.
        EXPECT_NEAR(rt - pressedAt, d.game * 4.0, 2 * kFrame) << d.what;
    }
    EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime(), Time::kDefaultFixedStep) << "the toggle leaves the fixed step";
}

TEST_F(NukeScreenTest, SlowMotionInterpolatesTheRigidBodiesOfActiveObjects) {
    ASSERT_NO_FATAL_FAILURE(loadNuke());
    press("NukeButton");
    runToGameTime(3.5);  // the walls are out
    screen().SetTimeScale();
    std::vector<RigidBody*> bodies;
    // The body list can hold null entries, which are skipped. The count of two, the dust wall and
    // the shock wall, also keeps the loops below from passing on an empty list.
    for (RigidBody* b : engine().physics().bodies())
        if (b) bodies.push_back(b);
    ASSERT_EQ(bodies.size(), 2u);
    for (RigidBody* b : bodies) EXPECT_EQ(b->interpolation, RigidBody::Interpolation::Interpolate);
    // The same call switches slow motion off again, and the bodies collected before must get their
    // old setting back.
    screen().SetTimeScale();
    for (RigidBody* b : bodies) EXPECT_EQ(b->interpolation, RigidBody::Interpolation::None);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1.0f);
}

// StartNukeRoutine has no arming wait, so each delay is 3 s shorter than after a press: the start
// message at 0.1 instead of 3.1, the wind at 5 instead of 8, the end at 25 instead of 28.
TEST_F(NukeScreenTest, TheReducedRoutineBlastsAtOnceWithoutSoundChurnOrWalls) {
    ASSERT_NO_FATAL_FAILURE(loadNuke());
    frame();
    screen().StartNukeRoutine();
    screen().StartNukeRoutine();  // already under way: nothing
    runToGameTime(30.0);

    // The routine is started between frames, after the one at time 0, so its first effects carry
    // exactly 0 and need no tolerance. A second fade from the repeated call would turn this into
    // -1.
    EXPECT_EQ(onlyTime(timesOf("fade", {{"op", "start"}})), 0.0);
    EXPECT_EQ(onlyTime(timesOf("sound", {{"op", "oneshot"}, {"clip", "alarm"}, {"volume", 0.075}})), 0.0);
    EXPECT_EQ(count("sound", {{"clip", "boom"}}), 0u);
    EXPECT_EQ(count("sound", {{"clip", "wind"}}), 0u);
    EXPECT_EQ(count("spawn", {{"template", "Blast"}}), 1u);
    for (const char* none : {"Churn", "DustWall", "ShockWall"}) EXPECT_EQ(count("spawn", {{"template", none}}), 0u) << none;
    EXPECT_NEAR(onlyTime(timesOf("broadcast", {{"message", "OnNukeStart"}})), 0.1, kFrame / 2);
    EXPECT_NEAR(onlyTime(timesOf("active", {{"object", "Wind"}, {"on", true}})), 5.0, kFrame / 2);
    EXPECT_NEAR(onlyTime(timesOf("broadcast", {{"message", "OnNukeEnd"}})), 25.0, kFrame / 2);
    EXPECT_NEAR(onlyTime(timesOf("spawn", {{"template", "Car"}})), 26.5, kFrame / 2);
}

TEST_F(NukeScreenTest, WithoutADustWallNoWindSoundIsScheduled) {
    ASSERT_NO_FATAL_FAILURE(loadNuke({{"dustWallPrefab", nullptr}, {"shockWallPrefab", nullptr}, {"groundChurnPrefab", nullptr}}));
    press("NukeButton");
    // The wind sound would normally come at 17, so 29 is late enough to prove its absence and also
    // takes in the end message at 28.
    runToGameTime(29.0);
    EXPECT_EQ(count("sound", {{"clip", "wind"}}), 0u);
    EXPECT_EQ(count("spawn", {{"template", "Blast"}}), 1u) << "the rest of the sequence runs";
    EXPECT_EQ(count("broadcast", {{"message", "OnNukeEnd"}}), 1u);
}

TEST_F(NukeScreenTest, AShortBlastPlaysTheWindSoundRightAfterTheWalls) {
    ASSERT_NO_FATAL_FAILURE(loadNuke({{"nukeEndTime", 10.0}}));
    press("NukeButton");
    runToGameTime(5.0);
    const double wind = onlyTime(timesOf("sound", {{"op", "oneshot"}, {"clip", "wind"}}));
    EXPECT_GE(wind, 3.0);
    // The bound is 3.025: the sound may come in the blast's own frame or in the next one at 3.017,
    // but not two frames later at 3.033.
    EXPECT_LE(wind, 3.0 + 1.5 * kFrame);
}

TEST_F(NukeScreenTest, LeavingMidBlastRestoresTimeAndStopsEverythingOfTheBlast) {
    ASSERT_NO_FATAL_FAILURE(loadNuke());
    press("SlowMoToggle");
    frame();
    press("NukeButton");
    while (count("broadcast", {{"message", "OnNukeStart"}}) == 0) frame();
    // The start message has gone out, so the boom loop is playing. Sixty more frames are one real
    // second but only 0.25 s of game time, which leaves the wind, the second shake and the end
    // still pending.
    frames(60);
    // Cleared so that the counts below hold only what leaving does.
    clearTrace();
    press("BackButton");
    frame();

    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime(), 0.02f);
    EXPECT_EQ(count("tween", {{"op", "killAll"}}), 1u);
    EXPECT_EQ(count("haptic", {{"kind", "stop"}}), 1u);
    EXPECT_EQ(count("sound", {{"op", "stop"}, {"source", "NukeAudio"}}), 1u) << "the boom loop stops at once";
    EXPECT_EQ(count("sound", {{"op", "oneshot"}, {"clip", "nuke_click"}, {"volume", 0.7}}), 1u);
    EXPECT_EQ(count("scene", {{"index", 1}}), 1u);
    EXPECT_EQ(engine().activeScene()->buildIndex(), 1);
    // Both pointers are static and outlive the scene, so they must be cleared when their objects
    // go; otherwise code in the next scene would follow them to destroyed objects.
    EXPECT_EQ(CameraShake::Instance, nullptr) << "no instance outlives its camera";
    EXPECT_EQ(DestructionManager::instance, nullptr);
    frames(600);
    EXPECT_EQ(count("broadcast"), 0u);
    EXPECT_EQ(count("sound", {{"op", "play"}}), 0u);
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1.0f);
}

TEST_F(NukeScreenTest, LeavingInTheFrameTheLoopWouldStartStartsNoLoop) {
    ASSERT_NO_FATAL_FAILURE(loadNuke());
    press("NukeButton");
    // The press and the start message then fall due in the same frame. Leaving must win: a loop or
    // shake started after the clean-up would have nothing left to stop it.
    runToGameTime(3.1 - kFrame);
    clearTrace();
    press("BackButton");  // in the frame at 3.1, where the start message is due
    frame();
    frames(10);
    EXPECT_EQ(count("broadcast"), 0u);
    EXPECT_EQ(count("sound", {{"op", "play"}}), 0u);
    EXPECT_EQ(count("tween", {{"op", "start"}}), 0u);
}

TEST_F(NukeScreenTest, LeavingAsksTheAdControllerForAnInterstitialUnlessAdsAreOff) {
    for (const bool adsOff : {false, true}) {
        SCOPED_TRACE(adsOff ? "ads disabled" : "ads on");
        ASSERT_NO_FATAL_FAILURE(load("Launch"));  // its ad controller stays across loads
        frame();
        ASSERT_NE(AdController2::instance, nullptr);
        ASSERT_NO_FATAL_FAILURE(loadNuke());
        // Both rounds get a loaded interstitial and the same timer value, so the disabled flag is
        // the only difference between them.
        AdController2::instance->areAdsDisabled = adsOff;
        AdController2::instance->interstitial = engine().ads().makeLoadedInterstitial("test-interstitial");
        AdController2::instance->timer = -1.0f;
        press("NukeButton");
        // Added to the present time, so the wait does not depend on what the Launch scene and the
        // earlier round used up. It reaches past the blast at 3 s.
        runToGameTime(engine().time().gameSeconds() + 5.0);
        clearTrace();
        press("BackButton");
        frame();
        EXPECT_EQ(count("ads", {{"op", "interstitial_show"}}), adsOff ? 0u : 1u);
        // The screen is left in both rounds, whether an interstitial is shown or not.
        EXPECT_EQ(count("scene", {{"index", 1}}), 1u);
    }
}

/// The content's own nuke scene: the shock wall breaks the house it reaches, the end clears the
/// debris, and the car takes the house's place.
TEST_F(NukeScreenTest, TheContentSceneBreaksItsHouseAndPlacesTheCar) {
    ASSERT_NO_FATAL_FAILURE(load("Nuke"));
    ASSERT_NE(find<myNukeScript>(), nullptr);
    press("NukeButton");
    frame();
    // 20 s is after the walls have done their work and before the debris is cleared at 28, so the
    // pieces can still be counted.
    runToGameTime(20.0);
    EXPECT_EQ(count("debris", {{"op", "break"}, {"object", "House"}}), 1u);
    EXPECT_EQ(count("wall", {{"op", "reached"}, {"wall", "dust"}}), 1u);
    ASSERT_NE(DestructionManager::instance, nullptr);
    EXPECT_GT(DestructionManager::instance->debrisCount(), 10u);
    // At 30 the car, due at 29.5, is in place, and the debris limit is still 0, since it returns
    // to 100 only at 31.
    runToGameTime(30.0);
    EXPECT_EQ(DestructionManager::instance->debrisCount(), 0u);
    EXPECT_EQ(count("spawn", {{"template", "Car"}}), 1u);
    EXPECT_TRUE(engine().find("NukeButton")->activeSelf());
}

}  // namespace
}  // namespace rd::testing
