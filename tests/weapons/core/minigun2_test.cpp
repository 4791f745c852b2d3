// The minigun screen, driven frame by frame through the real "Minigun" scene: spin-up before the
// first shot, run-down and the servo after release, its own reload, shaking, slow motion at 0.4,
// infinite ammunition, the read-out, back navigation by scene name, the ad steps, and the pooled
// shells and muzzle flash of its shots.
#include "weapons/core/Minigun2.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ads/AdController2.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/segment_display.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "weapons/core/MachineGun2.h"

namespace rd {
namespace {

using nlohmann::json;

// The length of one frame in seconds. The frame counts expected below rest on this rate, which the
// first test checks against the engine's target of 60.
constexpr double kFrame = 1.0 / 60.0;

/// The spin after `n` frames of easing from rest towards 600 at 60 fps (k = 2 / 60 per frame).
double spinAfter(int n, double timeScale = 1.0) {
    // Each frame closes 2/60 of the remaining distance, so 29/30 of it is left. After 52 frames
    // the spin is about 497 and after 53 about 500.5, which is why the first shot falls on the
    // 53rd easing.
    return 600.0 * (1.0 - std::pow(1.0 - 2.0 * timeScale * kFrame, n));
}

class MinigunTest : public testing::GameFixture {
protected:
    // Loads the scene and runs one frame before looking the gun up. The assertion is fatal, so a
    // test body does not run with a null pointer.
    void SetUp() override {
        load("Minigun");
        frame();
        gun_ = find<Minigun2>();
        ASSERT_NE(gun_, nullptr);
    }

    // The pointer is set once, in SetUp, and belongs to that load of the scene. Tests that load a
    // scene again look up their own pointer instead of using this one.
    Minigun2& gun() { return *gun_; }
    AudioSource& servo() { return *gun_->servoAudioSource; }
    Time& clock() { return engine().time(); }
    // The number of the frame that ran last. Input given now is first seen in the next one, hence
    // the lastFrame() + 1 in tests that time a press or a release.
    std::int64_t lastFrame() { return clock().frameCount(); }
    std::string shown() { return gun_->segmentDisplay->text(); }

    // Reads the shots back from the recorded trace rather than from the gun. Clearing the trace
    // resets this list, and so do the servo and reload lists below it.
    std::vector<json> shots() const {
        return events("sound", {{"source", "FireAudio"}, {"clip", "minigun_shot"}, {"op", "play"}});
    }
    std::vector<json> servoStarts() const {
        return events("sound", {{"source", "ServoAudio"}, {"op", "play"}});
    }
    std::vector<json> servoStops() const {
        return events("sound", {{"source", "ServoAudio"}, {"op", "stop"}});
    }
    // Matches on the clip alone, whatever the operation, so a reload sound started in an
    // unexpected way is counted too.
    std::vector<json> reloadSounds() const {
        return events("sound", {{"source", "FireAudio"}, {"clip", "minigun_reload"}});
    }
    bool reloadClipPlaying() const { return gun_->myanimation->isPlaying(gun_->reloadAnim->name); }
    /// Frames between shots while the spin is up: one per fire clip at its speed.
    int framesPerFireClip() const {
        // The animation advances by its speed times the frame time, and the next shot waits for
        // the first whole frame at or past the clip's end. A quotient of 4.2 gives 5; the small
        // subtraction keeps a 4 with rounding noise from becoming 5.
        const double perFrame = static_cast<double>(gun_->fireAnimSpeed) * kFrame;
        return static_cast<int>(
            std::ceil(static_cast<double>(gun_->fireAnim->length) / perFrame - 1e-6));
    }
    /// Holds fire until the first shot; returns its frame.
    std::int64_t spinUpToFirstShot() {
        // Fire stays held when this returns, so the gun goes on shooting unless the belt is empty
        // or the test lets go. Shots made earlier are counted first, so that only a new one ends
        // the wait.
        fireDown();
        const std::size_t before = shots().size();
        // A non-fatal check, because the fatal macros need a function returning void. On a timeout
        // the failure is recorded and the frame returned is just the last one run.
        EXPECT_TRUE(runUntil([&] { return shots().size() > before; }, 600));
        return lastFrame();
    }

private:
    Minigun2* gun_ = nullptr;
};

// --- Spin-up, firing and run-down --------------------------------------------------------------

TEST_F(MinigunTest, FirstShotComesAbout088SecondsAfterFireGoesDownAndNoneBeforeTheSpinReaches500) {
    EXPECT_EQ(clock().targetFrameRate(), 60);
    frames(29);
    fireDown();
    const std::int64_t down = lastFrame() + 1;
    const double downAt = nextFrameTime();
    while (shots().empty() && lastFrame() < down + 120) {
        frame();
        // The frame that fires has already passed 500 and set canfire, so it must leave the loop
        // before the two checks meant for the frames leading up to it.
        if (!shots().empty()) break;
        EXPECT_LT(gun().wantedspeed, 500.0f) << "frame " << lastFrame();
        EXPECT_FALSE(gun().canfire) << "frame " << lastFrame();
    }
    ASSERT_FALSE(shots().empty());
    const json first = shots().front();
    // The press is noticed in frame down, which still eases towards the old target. Frame down + 1
    // does the first easing upwards, so the 53rd, the first to pass 500, falls in down + 53, or
    // 53/60 = 0.883 s.
    EXPECT_EQ(first["f"].get<std::int64_t>(), down + 53);
    EXPECT_NEAR(first["rt"].get<double>() - downAt, 0.88, 0.01);
    EXPECT_GE(gun().wantedspeed, 500.0f);
    EXPECT_TRUE(gun().canfire);

    // The input acts one frame late: the servo starts, looping, in the frame after it went down.
    ASSERT_EQ(servoStarts().size(), 1u);
    EXPECT_EQ(servoStarts()[0]["f"].get<std::int64_t>(), down + 1);
    EXPECT_EQ(servoStarts()[0]["clip"], "minigun_servo");
    EXPECT_EQ(servoStarts()[0]["loop"], true);
}

TEST_F(MinigunTest, SpinAndServoPitchEaseTowardsTheirTargetsAtTwiceTheFrameTime) {
    // Together with the frame in SetUp this makes 300 frames, which shrink any starting distance
    // from the pitch target to (29/30)^300, about 0.00004 of itself and far inside the tolerance.
    frames(299);  // at rest the pitch target is 0.3
    EXPECT_NEAR(gun().wantedpitch, 0.3f, 1e-3);
    EXPECT_FLOAT_EQ(gun().wantedspeed, 0.0f);
    fireDown();
    frame();  // the new target is chosen after this frame's easing
    struct Case {
        int framesHeld;
    };
    int held = 0;
    for (const Case c : {Case{1}, Case{30}, Case{53}, Case{120}}) {
        SCOPED_TRACE(c.framesHeld);
        // The cases share one continuous hold, so each runs just the difference: 1, 29, 23 and 67
        // frames. They have to stay in ascending order.
        frames(c.framesHeld - held);
        held = c.framesHeld;
        EXPECT_NEAR(gun().wantedspeed, spinAfter(held), 0.01 * spinAfter(held) + 1e-3);
        // The pitch climbs from 0.3 to 1, so the distance that shrinks is 0.7. After 30 frames
        // (29/30)^30 is about 0.36, which gives a pitch of about 0.75.
        const double pitch = 1.0 - 0.7 * std::pow(1.0 - 2.0 * kFrame, held);
        EXPECT_NEAR(gun().wantedpitch, pitch, 2e-3);
        EXPECT_FLOAT_EQ(servo().pitch, gun().wantedpitch);
    }
}

TEST_F(MinigunTest, FiresOncePerFireClipWhileTheSpinIsUp) {
    // With infinite ammunition the belt cannot run out during the 200 frames; a reload would put a
    // long gap between two shots and break the even spacing checked below.
    gun().ToggleInfiniteAmmo();
    const std::int64_t first = spinUpToFirstShot();
    frames(200);
    const std::vector<json> s = shots();
    ASSERT_GT(s.size(), 40u);
    EXPECT_EQ(s[0]["f"].get<std::int64_t>(), first);
    for (std::size_t i = 1; i < s.size(); ++i)
        EXPECT_EQ(s[i]["f"].get<std::int64_t>() - s[i - 1]["f"].get<std::int64_t>(),
                  framesPerFireClip());
    // Each shot restarts the source's clip (cutting the last), with a medium pulse and the clip.
    EXPECT_EQ(count("haptic", {{"kind", "medium"}}), s.size());
    // Equality, not a minimum: one fire clip per shot, and none played for any other reason.
    EXPECT_EQ(
        count("anim",
              {{"object", "Minigun"}, {"op", "play"}, {"clip", "Minigun_fire"}, {"speed", 1.1}}),
        s.size());
    // The pitch varies from shot to shot, so just its range is checked. The slack absorbs the
    // conversion from float to double.
    for (const json& shot : s) {
        EXPECT_EQ(shot["loop"], false);
        EXPECT_GE(shot["pitch"].get<double>(), 0.9 - 1e-6);
        EXPECT_LE(shot["pitch"].get<double>(), 1.0 + 1e-6);
    }
}

TEST_F(MinigunTest, ReleasingRunsTheBarrelsDownAndTheServoFadesOutAbout37SecondsLater) {
    frames(149);
    fireDown();
    // The first of these frames only picks the new target and the other 149 ease towards it, so
    // the spin is about 596 when fire is let go.
    frames(150);
    fireUp();
    const std::int64_t released = lastFrame() + 1;
    const double releasedAt = nextFrameTime();
    const std::size_t shotsBefore = shots().size();
    // Run before the loop because the pitch still rises here, which would fail the check that it
    // falls from frame to frame.
    frame();  // this frame still eases towards the targets of the held input
    float lastPitch = gun().wantedpitch;
    std::int64_t below500 = -1;
    while (servoStops().empty() && lastFrame() < released + 400) {
        frame();
        if (below500 < 0 && gun().wantedspeed < 500.0f) below500 = lastFrame();
        // Once the spin has dropped under 500, canfire has to stay false in each later frame, not
        // just in the one of the crossing.
        if (below500 >= 0) {
            EXPECT_FALSE(gun().canfire);
        }
        EXPECT_LT(gun().wantedpitch, lastPitch);
        // Easing approaches 0.3 from above without reaching it, so the comparison can be strict
        // until the servo stops.
        EXPECT_GT(gun().wantedpitch, 0.3f);
        lastPitch = gun().wantedpitch;
    }
    // The spin is under 500 within about 0.1 s, and no shot comes after that.
    ASSERT_GE(below500, 0);
    // From about 596, five easings leave 503 and six leave 487, so the crossing comes in the sixth
    // frame after the release.
    EXPECT_LE(below500 - released, 6);
    // Starts at the shots made after the release, because those fired while the spin is still
    // above 500 are allowed.
    for (std::size_t i = shotsBefore; i < shots().size(); ++i)
        EXPECT_LT(shots()[i]["f"].get<std::int64_t>(), below500);

    ASSERT_EQ(servoStops().size(), 1u);
    EXPECT_NEAR(servoStops()[0]["rt"].get<double>() - releasedAt, 3.67, 0.05);
    // By then some 220 easings have passed, and 596 times (29/30)^220 is about 0.34.
    EXPECT_LT(gun().wantedspeed, 0.35f);
    EXPECT_FALSE(gun().canfire);

    // At rest the stopped servo is not stopped again every frame, nor started.
    frames(120);
    EXPECT_EQ(servoStops().size(), 1u);
    EXPECT_EQ(servoStarts().size(), 1u);
}

TEST_F(MinigunTest, BarrelsTurnAboutTheirOwnAxesByDirectionTimesSpinTimesFrameTime) {
    Transform& barrels = *gun().barrels;
    const Quat atRest = barrels.localRotation();
    frames(60);
    // Exact equality holds because the spin is zero at rest, so no turn is applied at all.
    EXPECT_EQ(barrels.localRotation(), atRest);
    fireDown();
    frames(100);
    const Quat before = barrels.localRotation();
    // Measures one frame alone, since the spin changes from frame to frame. At about 580 the turn
    // is 580/60, or 9.7, for each unit of the direction's length.
    frame();
    const float spin = gun().wantedspeed;
    const Vec3 dir = gun().barrelrotatedirection;
    const float expected = dir.magnitude() * spin * static_cast<float>(kFrame);
    EXPECT_NEAR(angleBetween(before, barrels.localRotation()), expected, 0.05f);
    // The turn is about the barrels' own axis: the axis itself does not move.
    const Vec3 axis = dir.normalized();
    // Multiplying by the inverse of the earlier pose leaves the turn as seen from the barrels
    // themselves. A turn about a world axis would generally move the local axis here.
    const Vec3 moved = (before.conjugate() * barrels.localRotation()).rotate(axis);
    EXPECT_NEAR((moved - axis).magnitude(), 0.0f, 1e-4f);
}

// --- Reload ------------------------------------------------------------------------------------

TEST_F(MinigunTest, RunningEmptyReloadsAfter03SecondsWithTheSpinFrozenAndTheServoSilent) {
    // Three rounds let real shots empty the belt. The reload follows from firing; setting the
    // count to zero without the fire input would not start one.
    gun().currentammo = 3;
    spinUpToFirstShot();
    ASSERT_TRUE(runUntil([&] { return shots().size() == 3; }, 100));
    const std::int64_t last = lastFrame();
    frame();
    EXPECT_EQ(shown(), "0");

    // 0.3 s after the last shot the toggle is disabled; the next frame the reload starts.
    ASSERT_TRUE(runUntil([&] { return !gun().slowMoBtn_v2->interactable; }, 60));
    // 0.3 s at 60 frames per second is 18 frames, counted from the frame of the third shot.
    EXPECT_EQ(lastFrame(), last + 18);
    EXPECT_TRUE(reloadSounds().empty());
    frame();
    ASSERT_EQ(reloadSounds().size(), 1u);
    EXPECT_EQ(reloadSounds()[0]["op"], "oneshot");
    EXPECT_EQ(reloadSounds()[0]["volume"], 0.7);
    EXPECT_EQ(reloadSounds()[0]["pitch"], 1);
    EXPECT_TRUE(reloadClipPlaying());
    // The servo has to fall silent in the very frame in which the reload sound starts.
    EXPECT_EQ(servoStops().back()["f"].get<std::int64_t>(), lastFrame());

    const float spin = gun().wantedspeed;
    const Quat pose = gun().barrels->localRotation();
    const std::int64_t reloadFrame = lastFrame();
    // Taken as baselines because the spin-up has already produced shots and a servo start; the
    // checks below look for no change during the reload and then for exactly one more of each.
    const std::size_t shotsBefore = shots().size();
    const std::size_t startsBefore = servoStarts().size();
    // Stops two frames short of the clip's 150, so the next two single frames can show the belt
    // still empty at 149 and full at 150.
    frames(148);
    EXPECT_EQ(gun().wantedspeed, spin);
    EXPECT_EQ(gun().barrels->localRotation(), pose);
    EXPECT_EQ(shots().size(), shotsBefore);
    EXPECT_EQ(servoStarts().size(), startsBefore);
    EXPECT_EQ(gun().currentammo, 0);
    EXPECT_FALSE(gun().slowMoBtn_v2->interactable);

    // The clip's length (2.5 s) later the belt is full. The frame of the refill still belongs
    // to the reload; in the next one the barrels pick up where they stopped and, still above
    // 500, fire again at once.
    frame();
    EXPECT_EQ(lastFrame(), reloadFrame + 149);
    EXPECT_EQ(gun().currentammo, 0);
    frame();
    EXPECT_EQ(gun().currentammo, gun().clipSize);
    EXPECT_TRUE(gun().slowMoBtn_v2->interactable);
    EXPECT_EQ(shown(), std::to_string(gun().clipSize));
    EXPECT_EQ(servoStarts().size(), startsBefore);
    EXPECT_EQ(gun().wantedspeed, spin);
    // Fire has been held since the spin-up, so no new press is needed for this shot.
    frame();
    EXPECT_EQ(servoStarts().size(), startsBefore + 1);
    EXPECT_EQ(shots().size(), shotsBefore + 1);
    EXPECT_EQ(reloadSounds().size(), 1u);  // one reload for one empty belt
}

TEST_F(MinigunTest, ShakingReloadsAFullBeltOnlyAtTheThresholdAndAfterTheInterval) {
    EXPECT_FLOAT_EQ(gun().ShakeDetectionThreshold, 2.5f);
    // A shake during the reload clip is not even tested, so the interval is made longer than
    // the clip to be seen on its own.
    gun().MinShakeInterval = 4.0f;
    struct Case {
        const char* name;
        int atFrame;  // frames since start
        float g;
        bool reloads;
    };
    // At 60 frames per second the 4 s interval is 240 frames. Frame 60 is too early and 250 is
    // past it; the reload at 270 starts it afresh, so 450 is 180 frames on and refused, while 520
    // is 250 on and accepted.
    const Case cases[] = {
        {"too early: the interval counts from start at first", 60, 3.0f, false},
        {"a phone at rest is no shake", 250, 1.0f, false},
        {"just under the threshold", 260, 2.49f, false},
        {"exactly at the threshold", 270, 2.5f, true},
        {"within the interval, after the reload clip", 450, 4.0f, false},
        {"once the interval has passed", 520, 3.0f, true},
    };
    std::size_t reloads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops one frame before the one named in the case, so that the shake is read in exactly
        // that frame. The case frames must therefore ascend and leave room for the two frames run
        // below.
        frames(c.atFrame - static_cast<int>(lastFrame()) - 1);
        ASSERT_FALSE(reloadClipPlaying());
        shake(c.g);
        frame();
        // The shake is noticed in one frame and the reload starts in the next, so a single frame
        // would be too few to see it.
        frame();
        if (c.reloads) ++reloads;
        EXPECT_EQ(reloadSounds().size(), reloads);
        EXPECT_EQ(reloadClipPlaying(), c.reloads);
    }
    // Shaking ignores the count: a full belt is reloaded and stays full.
    frames(160);
    EXPECT_EQ(gun().currentammo, gun().clipSize);
}

TEST_F(MinigunTest, ASecondReloadRequestDuringARunningReloadChangesNothing) {
    frames(70);
    gun().DoReload();
    frame();
    ASSERT_TRUE(reloadClipPlaying());
    frames(30);
    // Asked for 30 frames into the clip, well before its end, so a second request that restarted
    // the reload would push the finish back visibly.
    gun().DoReload();
    frame();
    EXPECT_EQ(reloadSounds().size(), 1u);
    // The running reload still ends on time and re-enables the toggle.
    frames(119);
    EXPECT_TRUE(gun().slowMoBtn_v2->interactable);
    EXPECT_FALSE(reloadClipPlaying());
}

TEST_F(MinigunTest, DuringTheReloadClipTheShakeTestIsSkippedUnlessAControlHoldsTheSelection) {
    // Waits out the shake interval, which counts from the start, so that the first shake is
    // accepted.
    frames(70);
    shake(3.0f);
    frame();
    frame();
    ASSERT_TRUE(reloadClipPlaying());
    const float lastShake = gun().timeSinceLastShake;
    // Lets the shake interval pass again, so that the unchanged value below comes from the skipped
    // test and not from the interval. The 70 frames still lie well inside the 150 of the clip.
    frames(70);
    shake(3.0f);
    frame();
    EXPECT_EQ(gun().timeSinceLastShake, lastShake);

    // A tap on a toggle selects it, and with a control selected the shake test runs.
    press("InfiniteAmmoToggle");
    shake(3.0f);
    frame();
    ASSERT_TRUE(reloadClipPlaying());
    EXPECT_GT(gun().timeSinceLastShake, lastShake);
}

// --- Controls ----------------------------------------------------------------------------------

TEST_F(MinigunTest, ASelectedToggleFreezesTheBarrelsButShakingStillReloads) {
    frames(70);
    fireDown();
    frames(100);
    // Pressing the control, rather than calling its method, is what gives it the selection that
    // this test is about.
    press("InfiniteAmmoToggle");
    frame();
    EXPECT_TRUE(gun().infiniteAmmo);
    EXPECT_EQ(engine().ui().selected(), gun().infiniteAmmoBtn_v2);
    EXPECT_EQ(servoStops().size(), 1u);  // the toggle's own stop

    const float spin = gun().wantedspeed;
    const Quat pose = gun().barrels->localRotation();
    const std::size_t shotsBefore = shots().size();
    // The release goes unheeded while the toggle is selected: the spin keeps its value for the
    // next 60 frames instead of running down.
    fireUp();
    frames(60);
    EXPECT_EQ(gun().wantedspeed, spin);
    EXPECT_EQ(gun().barrels->localRotation(), pose);
    EXPECT_EQ(shots().size(), shotsBefore);
    // Over those 60 frames the servo gets neither a second stop nor a restart.
    EXPECT_TRUE(servoStarts().size() == 1u && servoStops().size() == 1u);

    // Infinite ammunition is still on here, so a shake reloads even when the count does not
    // matter.
    shake(3.0f);
    frame();
    frame();
    EXPECT_EQ(reloadSounds().size(), 1u);

    // Once the reload is over, a touch away from the controls clears the selection and the
    // barrels run down.
    ASSERT_TRUE(runUntil([&] { return !reloadClipPlaying(); }, 200));
    tap();
    // Two frames are needed: the first notices the touch and picks the target, the second applies
    // the easing.
    frame();
    frame();
    EXPECT_LT(gun().wantedspeed, spin);
}

TEST_F(MinigunTest, AFingerRestingOnAControlDoesNotHoldTheBarrelsBack) {
    // Unlike the rifle, the minigun does not test the first touch against the controls: only a
    // control holding the selection freezes it.
    constexpr int kRestingFinger = 5;
    frames(70);
    UiControl* toggle = engine().find("InfiniteAmmoToggle")->getComponent<UiControl>();
    // The touch is put together by hand, with its own finger id, so that it stays down on the
    // middle of the toggle while a second finger fires.
    engine().input().touchDown(kRestingFinger, toggle->x + toggle->w / 2,
                               toggle->y + toggle->h / 2);
    engine().input().setPointerDown();
    engine().ui().pressThisFrame(toggle, kRestingFinger);
    frame();
    ASSERT_EQ(engine().ui().selected(), gun().infiniteAmmoBtn_v2);

    fireDown();  // a second finger, away from the controls, clears the selection
    frame();
    // These three checks pin down the situation: nothing is selected, yet the first touch still
    // lies on a control. Without them the shot below would prove nothing about the resting finger.
    ASSERT_EQ(engine().ui().selected(), nullptr);
    ASSERT_EQ(engine().input().touch(0).fingerId, kRestingFinger);
    ASSERT_TRUE(engine().ui().isPointerOverControl(kRestingFinger));
    EXPECT_TRUE(runUntil([&] { return !shots().empty(); }, 120));
    // Checked again at the end, to show that the finger was still on the control when the gun
    // fired.
    EXPECT_TRUE(engine().ui().isPointerOverControl(kRestingFinger));
}

TEST_F(MinigunTest, InfiniteAmmunitionNeverReloadsAndShowsDashesUntilSwitchedOff) {
    gun().currentammo = 2;
    press("InfiniteAmmoToggle");
    frame();
    EXPECT_TRUE(gun().infiniteAmmo);
    EXPECT_TRUE(gun().infiniteAmmoBtn_v2->isOn);
    EXPECT_EQ(shown(), "--");
    EXPECT_EQ(count("sound", {{"source", "FireAudio"}, {"clip", "click"}, {"volume", 0.7}}), 1u);
    // Fire has not been pressed yet, so the toggle stops the servo without asking whether it is
    // running.
    EXPECT_EQ(servoStops().size(), 1u);

    spinUpToFirstShot();
    frames(120);
    // Shots go on being counted down with infinite ammunition, from 2 to below zero, and only the
    // read-out hides it. Code that treats a low count as empty has to look at the flag first.
    EXPECT_LT(gun().currentammo, 0);
    EXPECT_EQ(shown(), "--");
    EXPECT_TRUE(reloadSounds().empty());
    EXPECT_TRUE(gun().slowMoBtn_v2->interactable);

    gun().ToggleInfiniteAmmo();
    EXPECT_FALSE(gun().infiniteAmmo);
    EXPECT_FALSE(gun().infiniteAmmoBtn_v2->isOn);
    // Switching off refills the belt, or the negative count left by the firing would carry over.
    // Read-out and count are right at once, with no frame in between.
    EXPECT_EQ(gun().currentammo, gun().clipSize);
    EXPECT_EQ(shown(), std::to_string(gun().clipSize));
}

TEST_F(MinigunTest, ReadOutShowsZeroAtOrBelowZero) {
    struct Case {
        int ammo;
        const char* text;
    };
    for (const Case c :
         {Case{7, "7"}, Case{1, "1"}, Case{0, "0"}, Case{-4, "0"}, Case{100, "100"}}) {
        SCOPED_TRACE(c.ammo);
        // Written straight to the field; the read-out catches up in the next frame.
        gun().currentammo = c.ammo;
        frame();
        EXPECT_EQ(shown(), c.text);
    }
    // At zero or below without the fire input nothing schedules a reload.
    frames(60);
    EXPECT_TRUE(reloadSounds().empty());
}

TEST_F(MinigunTest, SlowMotionRunsAt04WithAFixedStepOf0008AndRestoresOneAndPoint02) {
    fireDown();
    frames(20);
    ASSERT_TRUE(servo().isPlaying());
    press("SlowMoToggle");
    frame();
    EXPECT_TRUE(gun().slowMoActive);
    EXPECT_TRUE(gun().slowMoBtn_v2->isOn);
    EXPECT_FLOAT_EQ(clock().timeScale(), 0.4f);
    // The step shrinks with the scale, 0.02 times 0.4, so physics still runs 50 steps per real
    // second.
    EXPECT_FLOAT_EQ(clock().fixedDeltaTime(), 0.008f);
    EXPECT_FALSE(servo().isPlaying());  // the toggle silences it, the selection keeps it so
    EXPECT_EQ(count("sound", {{"source", "FireAudio"}, {"clip", "speed_down"}, {"volume", 1}}), 1u);

    clearTrace();
    press("SlowMoToggle");
    frame();
    EXPECT_FALSE(gun().slowMoActive);
    EXPECT_FALSE(gun().slowMoBtn_v2->isOn);
    EXPECT_FLOAT_EQ(clock().timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(clock().fixedDeltaTime(), 0.02f);
    EXPECT_FLOAT_EQ(gun().fireAudioSource->pitch, 1.0f);
    EXPECT_EQ(count("sound", {{"source", "FireAudio"}, {"clip", "speed_up"}, {"volume", 1}}), 1u);
    // The scale is restored before the fixed step.
    const std::vector<json> t = events("time");
    // Exactly two changes: the first already has the scale at 1 with the step still at 0.008, the
    // second brings the step back to 0.02.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]["scale"], 1);
    EXPECT_NEAR(t[0]["fixed"].get<double>(), 0.008, 1e-6);
    EXPECT_NEAR(t[1]["fixed"].get<double>(), 0.02, 1e-6);
}

TEST_F(MinigunTest, InSlowMotionSpinUpTakes25TimesAsLongAndShotPitchStaysWithin09To091) {
    // Keeps the 300 frames free of reloads, which would run at a scale of 1 and disturb the
    // slow-motion figures.
    gun().ToggleInfiniteAmmo();
    gun().SlowMoToggle();
    frames(10);
    fireDown();
    const double downAt = nextFrameTime();
    const std::int64_t first = spinUpToFirstShot();
    // At 0.4 each frame closes 0.8/60 of the distance, so 500 is passed on the 134th easing, after
    // about 2.23 s. The tolerance covers the gap to the rounded 2.2.
    EXPECT_NEAR(shots()[0]["rt"].get<double>() - downAt, 0.88 * 2.5, 0.05);
    EXPECT_GT(first, 0);
    frames(300);
    const std::vector<json> s = shots();
    // The 300 frames hold just 2 s of game time, so fewer shots are asked for than at normal
    // speed.
    ASSERT_GT(s.size(), 20u);
    for (const json& shot : s) {
        EXPECT_GE(shot["pitch"].get<double>(), 0.9 - 1e-6);
        EXPECT_LE(shot["pitch"].get<double>(), 0.91 + 1e-6);
    }
}

TEST_F(MinigunTest, SlowMotionTappedDuringTheReloadClipIsRefusedButStillSilencesTheServo) {
    fireDown();
    frames(20);
    gun().DoReload();
    frame();
    ASSERT_TRUE(reloadClipPlaying());
    const std::size_t stops = servoStops().size();
    // Clears the stop that the reload made, so the single stop counted below is the one from the
    // refused tap.
    clearTrace();
    gun().SlowMoToggle();
    EXPECT_EQ(count("sound", {{"source", "FireAudio"}, {"clip", "empty_click"}, {"volume", 1}}),
              1u);
    EXPECT_EQ(servoStops().size(), 1u);
    EXPECT_GE(stops, 1u);
    EXPECT_FALSE(gun().slowMoActive);
    EXPECT_FALSE(gun().slowMoBtn_v2->isOn);
    EXPECT_FLOAT_EQ(clock().timeScale(), 1.0f);
    // A refused tap must not write the time settings at all, not even with the values they already
    // have.
    EXPECT_TRUE(events("time").empty());
}

TEST_F(MinigunTest, AReloadInSlowMotionRunsAtScaleOneForTheClipsRealLength) {
    gun().SlowMoToggle();
    // One round, so the first shot empties the belt and the reload starts with slow motion on.
    gun().currentammo = 1;
    spinUpToFirstShot();
    ASSERT_TRUE(runUntil([&] { return reloadClipPlaying(); }, 200));
    // Measured on the real clock, because the point is how long the player waits whatever the
    // scale.
    const double reloadAt = clock().realSeconds();
    EXPECT_FLOAT_EQ(clock().timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(clock().fixedDeltaTime(), 0.008f);  // only the scale is suspended
    EXPECT_TRUE(gun().slowMoActive);
    EXPECT_TRUE(gun().slowMoBtn_v2->isOn);
    EXPECT_EQ(reloadSounds()[0]["pitch"], 1);

    ASSERT_TRUE(runUntil([&] { return clock().timeScale() != 1.0f; }, 400));
    EXPECT_GE(clock().realSeconds() - reloadAt, 2.5 - 1e-6);
    // The scale has to drop back within one frame of the clip's end, neither early nor late.
    EXPECT_LT(clock().realSeconds() - reloadAt, 2.5 + kFrame);
    EXPECT_FLOAT_EQ(clock().timeScale(), 0.4f);
    EXPECT_FLOAT_EQ(clock().fixedDeltaTime(), 0.008f);
    EXPECT_EQ(gun().currentammo, gun().clipSize);
    EXPECT_TRUE(gun().slowMoBtn_v2->interactable);
}

// --- Back ----------------------------------------------------------------------------------------

TEST_F(MinigunTest, BackStopsTheServoRestoresTimeClicksAndLoadsPreviousScene) {
    struct Case {
        const char* previousScene;
    };
    for (const Case c : {Case{"CategoryHeavy"}, Case{"MainMenu"}}) {
        SCOPED_TRACE(c.previousScene);
        load("Minigun");
        frame();
        Minigun2* g = find<Minigun2>();
        ASSERT_NE(g, nullptr);
        if (std::string(c.previousScene) == "CategoryHeavy") {
            EXPECT_EQ(g->previousScene, "CategoryHeavy");  // as authored
        } else {
            // The second pass changes the field to show that the back button follows it and not a
            // fixed scene name.
            g->previousScene = c.previousScene;
        }
        // Slow motion is switched on so that leaving has a changed scale and step to restore.
        g->SlowMoToggle();
        fireDown();
        frames(30);
        fireUp();
        clearTrace();
        back();
        frame();
        EXPECT_EQ(engine().activeName(), c.previousScene);
        EXPECT_FLOAT_EQ(clock().timeScale(), 1.0f);
        EXPECT_FLOAT_EQ(clock().fixedDeltaTime(), 0.02f);

        // Servo stop, then time, then the click, then the load.
        std::vector<std::string> order;
        // Several time events can match, since scale and step are written one after the other.
        // That is why the list may hold more than four entries and the click and the scene are
        // checked from its end.
        for (const json& e : trace()) {
            const std::string ev = e["ev"];
            if (ev == "sound" && e["source"] == "ServoAudio" && e["op"] == "stop")
                order.push_back("servo");
            if (ev == "time" && e["scale"] == 1) order.push_back("time");
            if (ev == "sound" && e["clip"] == "click" && e["volume"] == 0.7)
                order.push_back("click");
            if (ev == "scene" && e["name"] == c.previousScene) order.push_back("scene");
        }
        // Fatal, because the index size() - 2 below would wrap round on a list that is too short.
        ASSERT_GE(order.size(), 4u);
        EXPECT_EQ(order[0], "servo");
        EXPECT_EQ(order[1], "time");
        EXPECT_EQ(order.back(), "scene");
        EXPECT_EQ(order[order.size() - 2], "click");
    }
}

// --- Ads -----------------------------------------------------------------------------------------

// The minigun's ad steps, through the frame it composes.
TEST_F(MinigunTest, BannerBackdropInterstitialAndAppOpenAdFollowTheControllersSwitches) {
    loadText("AdsHost", R"({"objects": [
                 { "name": "Ads", "components": [ { "type": "AdController2" } ] } ]})");
    // The controller stays in use through the scene loads below, so its switches are set before
    // each load for the new screen to see.
    AdController2* ads = AdController2::instance;
    ASSERT_NE(ads, nullptr);
    ads->bannerView = engine().ads().makeBanner("test-banner");
    struct Case {
        const char* name;
        bool adsDisabled;
        bool screenshots;
    };
    const Case cases[] = {
        {"ads on", false, false},
        {"taking screenshots", false, true},
        {"ads disabled", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ads->areAdsDisabled = c.adsDisabled;
        ads->takingScreenshots = c.screenshots;
        ads->interstitial = engine().ads().makeLoadedInterstitial("test-unit");
        clearTrace();
        load("Minigun");
        frame();
        Minigun2* g = find<Minigun2>();
        ASSERT_NE(g, nullptr);
        // The switches act separately: taking screenshots hides the backdrop but still shows the
        // banner, while disabling ads drops the banner and leaves the backdrop.
        const std::size_t banners = c.adsDisabled ? 0u : 1u;
        EXPECT_EQ(count("ads", {{"op", "banner_show"}}), banners);
        EXPECT_EQ(engine().find("BannerBG")->activeSelf(), !c.screenshots);
        EXPECT_EQ(engine().display().sleepTimeout(), Display::kNeverSleep);
        g->setEnabled(false);
        g->setEnabled(true);
        EXPECT_EQ(count("ads", {{"op", "banner_show"}}), 2 * banners) << "each time it is enabled";

        // Resuming asks for the app-open ad only once the pacing timer has run out.
        AppOpenAdManager* appOpen = AppOpenAdManager::Instance();
        // A baseline, since the manager's count runs on from case to case.
        const int asked = appOpen->requests();
        ads->timer = 0.5f;
        engine().pause(true);
        engine().pause(false);
        EXPECT_EQ(appOpen->requests(), asked);
        ads->timer = 0.0f;
        engine().pause(true);
        // Pausing alone asks for nothing, even with the timer run out; the request comes on
        // resuming. It comes in all three cases, whichever switch is set.
        EXPECT_EQ(appOpen->requests(), asked);
        engine().pause(false);
        EXPECT_EQ(appOpen->requests(), asked + 1);

        ads->timer = -1.0f;
        back();
        frame();
        // Only the disabled switch holds the interstitial back; taking screenshots does not. The
        // next scene loads either way.
        EXPECT_EQ(count("ads", {{"op", "interstitial_show"}}), c.adsDisabled ? 0u : 1u);
        EXPECT_EQ(engine().activeName(), "CategoryHeavy");
    }
}

// --- Shells and muzzle flash -------------------------------------------------------------------

TEST_F(MinigunTest, ShellsArePushedOneFrameAfterSpawningAndReturnAQuarterSecondLater) {
    struct Case {
        const char* name;
        bool slowMo;
        std::vector<double> force;
        std::vector<double> torque;
    };
    // In slow motion the sideways push is 4.5 times as strong (60 to 270), the upward one 3 times
    // (70 to 210), and the torque 3 times on each axis.
    const Case cases[] = {
        {"normal", false, {60, 70, 0}, {500, 20, 800}},
        {"slow motion", true, {270, 210, 0}, {1500, 60, 2400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load("Minigun");
        frame();
        Minigun2* g = find<Minigun2>();
        ASSERT_NE(g, nullptr);
        g->currentammo = 1;  // one shot, one shell
        if (c.slowMo) g->SlowMoToggle();
        clearTrace();
        spinUpToFirstShot();
        const std::int64_t shot = lastFrame();
        ASSERT_TRUE(runUntil(
            [&] {
                return count("pool", {{"op", "spawn"}, {"template", "Shell"}}) == 1;
            },
            30));
        const std::int64_t spawned = lastFrame();
        if (!c.slowMo) {
            // One frame is 0.0167 s and falls short of the delay, so the shell appears on the
            // second.
            EXPECT_EQ(spawned - shot, 2);  // shellejectdelay 0.02 s
        }
        const std::string shell =
            events("pool", {{"op", "spawn"}, {"template", "Shell"}})[0]["object"];
        // Enough for the return in slow motion too, where 0.25 s of game time takes about 38
        // frames.
        frames(60);

        std::vector<json> phys = events("physics", {{"object", shell}});
        ASSERT_EQ(phys.size(), 4u);
        EXPECT_EQ(phys[0]["op"], "velocity");
        EXPECT_EQ(phys[0]["f"].get<std::int64_t>(), spawned);
        // The velocity is zeroed on spawning, so a shell taken from the pool does not keep motion
        // from its last use.
        EXPECT_EQ(phys[0]["value"], json({0, 0, 0}));
        const std::int64_t pushed = spawned + 1;
        EXPECT_EQ(phys[1]["op"], "force");
        EXPECT_EQ(phys[1]["value"], json(c.force));
        EXPECT_EQ(phys[2]["op"], "torque");
        EXPECT_EQ(phys[2]["value"], json(c.torque));
        EXPECT_EQ(phys[3]["op"], "velocity");
        EXPECT_EQ(phys[3]["value"], json({0, 0, 0}));
        for (std::size_t i = 1; i < 4; ++i) {
            EXPECT_EQ(phys[i]["f"].get<std::int64_t>(), pushed);
        }

        const std::vector<json> back = events("pool", {{"op", "despawn"}, {"object", shell}});
        ASSERT_EQ(back.size(), 1u);
        const double pushedAt = phys[1]["t"].get<double>();
        const double returnedAfter = back[0]["t"].get<double>() - pushedAt;
        EXPECT_GE(returnedAfter, 0.25 - 1e-6);
        // The return may overshoot by less than one slow-motion frame, 0.4/60 s. At normal speed
        // 0.25 s is exactly 15 frames, so the same bound fits both cases.
        EXPECT_LT(returnedAfter, 0.25 + 0.4 * kFrame + 1e-6);
        if (!c.slowMo) {
            EXPECT_EQ(back[0]["f"].get<std::int64_t>() - pushed, 15);
        }
        fireUp();  // a press held into the next screen would not fire there
    }
}

TEST_F(MinigunTest, MuzzleFlashesForFiftyMillisecondsWithoutAVerticalTurnAndSpawnsTheImpactEffect) {
    gun().currentammo = 1;
    const std::int64_t shot = spinUpToFirstShot();
    Transform& muzzle = *gun().muzzle;
    EXPECT_TRUE(muzzle.gameObject().activeSelf());
    // Only a roll about the forward axis: the forward direction is untouched.
    EXPECT_NEAR((muzzle.localRotation().rotate(Vec3::forward()) - Vec3::forward()).magnitude(),
                0.0f, 1e-5f);
    const std::vector<json> effect = events("pool", {{"op", "spawn"}, {"template", "MuzzleSpark"}});
    ASSERT_EQ(effect.size(), 1u);
    EXPECT_EQ(effect[0]["f"].get<std::int64_t>(), shot);

    frames(3);
    EXPECT_FALSE(muzzle.gameObject().activeSelf());
    const std::vector<json> off = events("active", {{"object", "MuzzleFlash"}, {"on", false}});
    ASSERT_EQ(off.size(), 1u);
    // 50 ms is exactly three frames at 60 per second.
    EXPECT_EQ(off[0]["f"].get<std::int64_t>() - shot, 3);

    // With the three above this makes 103 frames, past the effect's return at 90 but before the
    // reload could end and let the held fire input spawn another.
    frames(100);
    const std::vector<json> back =
        events("pool", {{"op", "despawn"}, {"object", effect[0]["object"]}});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]["f"].get<std::int64_t>() - shot, 90);  // 1.5 s
}

// --- The field-less twin -----------------------------------------------------------------------

TEST_F(MinigunTest, MachineGun2IsAnAuthorableComponentWithoutFieldsOrOperations) {
    loadText(
        "MachineGunProbe",
        R"({ "objects": [ { "name": "Gun", "components": [ { "type": "MachineGun2" } ] } ] })");
    frames(2);
    MachineGun2* mg = find<MachineGun2>();
    ASSERT_NE(mg, nullptr);
    // With all three lists empty, a scene has no field to set on this component and no method or
    // routine to call by name.
    EXPECT_TRUE(mg->classInfo().fields.empty());
    EXPECT_TRUE(mg->classInfo().methods.empty());
    EXPECT_TRUE(mg->classInfo().routines.empty());
}

}  // namespace
}  // namespace rd
