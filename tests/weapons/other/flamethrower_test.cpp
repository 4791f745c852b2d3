// flamethrower, the flamethrower screen, and NumberConverter: the tank size and read-out with
// rounding half to even, continuous burning on scaled time, the flames put out by the lifted
// finger and by the toggles, the automatic and requested reloads with the refill to 99,
// infinite fuel with its sprite-digit label, the muzzle glow, the ready clip and back navigation.
#include <climits>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/particles.h"
#include "platform/segment_display.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "weapons/other/NumberConverter.h"
#include "weapons/other/flamethrower.h"

namespace rd {
namespace {

using nlohmann::json;

// 2.4 s x 60 frames a second. At a time scale of 0.2 the same clip takes five times as many
// frames, 720.
constexpr int kReloadFrames = 144;  // Flamethrower_reload: 2.4 s

// Holds a pointer into the loaded scene, so each test that loads the scene again must call grab()
// before it uses ft or a helper built on it.
class FlamethrowerTest : public testing::GameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load("Flamethrower"));
        grab();
    }
    /// The scene as authored, but with another amount of fuel in the tank.
    void loadWithFuel(double fuel) {
        // The scene file is parsed and altered in memory, and the file itself stays as it is. The
        // weapon is looked for among the components of the first object, so it has to stay on that
        // object for the new fuel to take effect.
        std::ifstream in(std::string(RANGEDAY_CONTENT_DIR) + "/scenes/Flamethrower.json");
        json scene = json::parse(in);
        for (json& c : scene["objects"][0]["components"])
            if (c["type"] == "flamethrower") c["currentammo"] = fuel;
        ASSERT_NO_FATAL_FAILURE(loadText("Flamethrower", scene.dump()));
        grab();
    }
    void grab() {
        ft = find<flamethrower>();
        // A failed ASSERT returns from this helper and not from the test that called it.
        ASSERT_NE(ft, nullptr);
    }

    std::vector<ParticleSystem*> flameSystems() const {
        return ft->flames->gameObject().getComponentsInChildren<ParticleSystem>();
    }
    /// Whether every flame system emits `rate` particles per second.
    bool flameRate(float rate) const {
        const auto systems = flameSystems();
        // Without this check a scene with no flame systems would pass for any rate, including the
        // zero rate that stands for flames put out.
        if (systems.empty()) return false;
        for (const ParticleSystem* p : systems)
            if (p->emissionRate != rate) return false;
        return true;
    }
    bool roaring() const { return ft->myAudioSource->isPlaying(); }
    bool pilotShown() const { return ft->ignitionFlame->activeSelf(); }
    bool glowOn() const { return ft->muzzleFlash->activeSelf(); }
    // Dereferences the state without a check, so the animation must contain a clip of this name.
    AnimationState& fireClip() const { return *ft->myanimation->state("Flamethrower_fire"); }
    std::string shown() { return find<SegmentDisplay>()->text(); }
    std::string label() { return ft->ammoCounttxt->text; }
    std::vector<json> reloadSounds() const { return events("sound", {{"clip", "flame_reload"}}); }
    float timeScale() { return engine().time().timeScale(); }

    /// The flames put out as the lifted finger or the toggles do it.
    void expectFlamesOut() const {
        // Covers what goes out at once in each of the ways to stop. newFlames and the pilot flame
        // are left to the tests, because after a toggle tap they change later than the rest.
        EXPECT_TRUE(flameRate(0.0f));
        EXPECT_FALSE(roaring());
        EXPECT_FALSE(glowOn());
        EXPECT_FALSE(ft->isShooting);
        // Zero speed freezes the clip where it is. It still counts as playing, which lets the next
        // burn carry on from the same point.
        EXPECT_EQ(fireClip().speed, 0.0f);
    }

    flamethrower* ft = nullptr;
};

// --- Tank and read-out -------------------------------------------------------------------------

TEST_F(FlamethrowerTest, AuthoredFuelSetsTheTankRoundedHalfToEven) {
    struct Case {
        double fuel;
        int clipSize;
        std::string firstReadOut;
        float fuelAfterFirstFrame;
    };
    // Halves go to the even neighbour: 40.5 gives 40, but 41.5 gives 42. The fuel itself keeps its
    // fraction unless the rounded size is above 99, in which case the first frame cuts it to 99. A
    // value too large for an int ends at INT_MAX instead of overflowing.
    const Case cases[] = {
        {40.0, 40, "40", 40.0f},
        {40.5, 40, "40", 40.5f},
        {41.5, 42, "42", 41.5f},
        {2.5, 2, "2", 2.5f},
        {0.5, 0, "0", 0.5f},
        {-0.5, 0, "0", -0.5f},
        {3.49, 3, "3", 3.49f},
        {99.4, 99, "99", 99.4f},
        {99.5, 100, "99", 99.0f},  // rounds to 100: cut to what two digits can show
        {1e12, INT_MAX, "99", 99.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fuel);
        ASSERT_NO_FATAL_FAILURE(loadWithFuel(c.fuel));
        // Checked before a frame has run, so the size must already be set by loading. The cut to
        // 99 comes with the first frame, which is why 99.5 still shows a clipSize of 100 here.
        EXPECT_EQ(ft->clipSize, c.clipSize);
        frame();
        EXPECT_EQ(shown(), c.firstReadOut);
        EXPECT_FLOAT_EQ(ft->currentammo, c.fuelAfterFirstFrame);
    }
}

// The tank burns 5 units a second, so 40 units last 8 s, and the last half unit accounts for the
// 0.1 s between a read-out of 0 and a dry tank.
TEST_F(FlamethrowerTest, DefaultTankEmptiesAfterAboutEightSecondsAndRefillsTo99) {
    frame();
    EXPECT_EQ(shown(), "40");
    fireDown();
    const double start = nextFrameTime();
    ASSERT_TRUE(runUntil([&] { return shown() == "0"; }, 10 * kFps));
    // 0.5 left rounds to 0: the read-out reaches "0" a tenth of a second before the tank is dry.
    EXPECT_NEAR(nextFrameTime() - start, 7.9, 2.0 / kFps);
    ASSERT_TRUE(runUntil([&] { return ft->currentammo <= 0.0f; }, kFps));
    const double empty = nextFrameTime();
    EXPECT_NEAR(empty - start, 8.0, 2.0 / kFps);

    // Still burning into the red until the reload comes 0.3 s later.
    ASSERT_TRUE(runUntil([&] { return !reloadSounds().empty(); }, kFps));
    const json reload = reloadSounds()[0];
    EXPECT_NEAR(reload["rt"].get<double>() - empty, 0.3, 2.0 / kFps);
    // At 5 units a second the 0.3 s wait takes the fuel to about -1.5, so code that reads
    // currentammo has to cope with negative values.
    EXPECT_LT(ft->currentammo, 0.0f);
    EXPECT_EQ(reload["volume"], 1.0);
    EXPECT_EQ(reload["pitch"], 1.0);
    expectFlamesOut();
    EXPECT_TRUE(ft->isreloading);
    EXPECT_FALSE(ft->slowMoBtn_v2->interactable);

    const std::int64_t reloadFrame = reload["f"].get<std::int64_t>();
    // An exact comparison works because the refill sets 99 outright; the negative remainder is not
    // carried into the new tank.
    ASSERT_TRUE(runUntil([&] { return ft->currentammo == 99.0f; }, kReloadFrames));
    // The refill lands 1.2 s in, halfway through the 2.4 s clip, while isreloading still holds the
    // flames back.
    EXPECT_NEAR(nextFrameTime() - reload["rt"].get<double>(), 1.2, 2.0 / kFps);
    EXPECT_EQ(shown(), "0") << "the read-out waits for the end of the reload";

    ASSERT_TRUE(runUntil([&] { return shown() == "99"; }, kReloadFrames));
    // The read-out changes exactly 144 frames after the reload sound. This check has no tolerance,
    // so a step that moves by one frame will show up here.
    EXPECT_EQ(events("display", {{"text", "99"}}).back()["f"], reloadFrame + kReloadFrames);
    EXPECT_TRUE(ft->slowMoBtn_v2->interactable);
    EXPECT_EQ(reloadSounds().size(), 1u) << "the later delayed calls find the reload running";

    frame();  // the finger is still down
    // Burning resumes from the finger that has been held all along; no new touch is needed after a
    // reload.
    EXPECT_TRUE(roaring());
    EXPECT_LT(ft->currentammo, 99.0f);
}

// --- Burning -----------------------------------------------------------------------------------

TEST_F(FlamethrowerTest, BurnsWhileHeldAndGoesOutOnTheFrameTheFingerLifts) {
    frame();
    EXPECT_TRUE(pilotShown());
    EXPECT_TRUE(flameRate(0.0f));
    fireDown();
    frames(30);
    EXPECT_TRUE(flameRate(50.0f));
    EXPECT_TRUE(ft->newFlames->isPlaying());
    EXPECT_FALSE(pilotShown());
    EXPECT_TRUE(roaring());
    EXPECT_EQ(ft->myAudioSource->clip, ft->fireSound);
    EXPECT_TRUE(ft->myAudioSource->loop);
    EXPECT_EQ(count("sound", {{"source", "FlameAudio"}, {"op", "play"}}), 1u) << "one loop, not one a frame";
    EXPECT_TRUE(glowOn());
    EXPECT_TRUE(ft->isShooting);
    EXPECT_EQ(count("haptic", {{"kind", "medium"}}), 30u) << "a pulse every burning frame";
    EXPECT_FLOAT_EQ(fireClip().speed, 1.1f);
    // 30 frames are 0.5 s, which burn 2.5 units and leave 37.5.
    EXPECT_NEAR(ft->currentammo, 40.0f - 5.0f * 30 / kFps, 1e-3f);

    fireUp();
    frame();
    expectFlamesOut();
    EXPECT_FALSE(ft->newFlames->isPlaying());
    EXPECT_TRUE(pilotShown());
    EXPECT_TRUE(fireClip().playing) << "frozen, not stopped";
    // The elapsed time is kept so that the 20 idle frames can be shown to add nothing, and the
    // next burn to start from here and not from zero.
    const std::int64_t frozenAt = fireClip().elapsedNs;
    const float fuel = ft->currentammo;
    frames(20);
    EXPECT_EQ(fireClip().elapsedNs, frozenAt);
    EXPECT_EQ(ft->currentammo, fuel);

    fireDown();
    frame();
    EXPECT_FLOAT_EQ(fireClip().speed, 1.1f);
    // The first frame restores the speed; a second one is run before the clip is expected to have
    // moved on.
    frame();
    EXPECT_GT(fireClip().elapsedNs, frozenAt) << "runs on from where it froze";
}

TEST_F(FlamethrowerTest, FuelBurnsOnScaledTime) {
    struct Case {
        bool slowMotion;
        float burntInFiveSeconds;
    };
    // In 5 s normal time burns 25 units, and a scale of 0.2 burns 5 x 0.2 x 5 = 5. Both stay under
    // the 40 in the tank, so no reload disturbs the measurement.
    for (const Case c : {Case{false, 25.0f}, Case{true, 5.0f}}) {
        SCOPED_TRACE(c.slowMotion ? "slow motion" : "normal time");
        ASSERT_NO_FATAL_FAILURE(load("Flamethrower"));
        grab();
        frame();
        if (c.slowMotion) ft->SlowMoToggle();
        fireDown();
        frames(5 * kFps);
        fireUp();
        // The frame after the finger lifts must burn nothing, or the amount would exceed the five
        // seconds counted.
        frame();
        EXPECT_NEAR(40.0f - ft->currentammo, c.burntInFiveSeconds, 0.01f);
    }
}

TEST_F(FlamethrowerTest, AReloadInSlowMotionRunsSlowToo) {
    frame();
    ft->SlowMoToggle();
    EXPECT_FLOAT_EQ(timeScale(), 0.2f);
    ft->reload();
    const json reload = reloadSounds().at(0);
    EXPECT_FLOAT_EQ(reload["pitch"].get<float>(), 0.2f) << "pitched to the time scale";
    const std::int64_t reloadFrame = reload["f"].get<std::int64_t>();
    ASSERT_TRUE(runUntil([&] { return !ft->isreloading; }, 10 * kReloadFrames));
    // 144 frames at a scale of 0.2 become 720, give or take two. The limit of 1440 above leaves
    // twice that.
    EXPECT_NEAR(static_cast<double>(engine().time().frameCount() - reloadFrame), 5.0 * kReloadFrames, 2.0);
    // Unlike the pistol, which goes back to normal speed for its reload, this weapon keeps the
    // slow scale throughout, so the trace must hold no change to a scale of 1.
    EXPECT_EQ(count("time", {{"scale", 1.0}}), 0u) << "no normal-speed break";
    EXPECT_FLOAT_EQ(timeScale(), 0.2f);
    frame();
    EXPECT_EQ(shown(), "99");
}

TEST_F(FlamethrowerTest, EitherToggleTappedWhileBurningPutsTheFlamesOut) {
    // The scene is loaded again for each toggle, so the second one starts with a full tank and
    // with its mode off.
    for (const std::string toggle : {"SlowMoToggle", "InfiniteAmmoToggle"}) {
        SCOPED_TRACE(toggle);
        ASSERT_NO_FATAL_FAILURE(load("Flamethrower"));
        grab();
        frame();
        fireDown();
        frames(10);
        ASSERT_TRUE(roaring());
        press(toggle);  // the firing finger stays down
        frame();
        expectFlamesOut();
        // The rest waits for a frame that gets past the control holding the selection.
        EXPECT_TRUE(ft->newFlames->isPlaying());
        EXPECT_FALSE(pilotShown());
        const float fuel = ft->currentammo;
        frames(30);
        // The finger is still held, but the tapped toggle keeps the selection, and that blocks
        // burning until a new touch begins elsewhere.
        EXPECT_EQ(ft->currentammo, fuel);
        EXPECT_FALSE(roaring());
        fireUp();
        frame();
        fireDown();  // a new touch away from the controls
        frame();
        EXPECT_TRUE(roaring());
        fireUp();
        frame();
    }
}

// A control that keeps the selection holds burning flames as they are while fire stays held,
// but the frame in which the burning finger lifts puts them out all the same: the selection
// may have come from a toggle's tap (which already stopped the roar) or from anywhere else.
TEST_F(FlamethrowerTest, LiftingTheFingerPutsTheFlamesOutWhileAControlKeepsTheSelection) {
    for (const std::string how : {"tap on SlowMoToggle", "selection kept"}) {
        SCOPED_TRACE(how);
        ASSERT_NO_FATAL_FAILURE(load("Flamethrower"));
        grab();
        frame();
        fireDown();
        frames(10);
        ASSERT_TRUE(roaring());
        if (how == "selection kept") {
            // Setting the selection directly skips the toggle's own tap handling, so nothing has
            // stopped the roar. This isolates the effect of the selection itself.
            engine().ui().setSelected(engine().find("InfiniteAmmoToggle")->getComponent<Toggle>());
            frames(5);
            EXPECT_TRUE(roaring()) << "held fire keeps burning flames as they are";
            EXPECT_TRUE(flameRate(50.0f));
        } else {
            press("SlowMoToggle");
            frames(5);
        }
        // Makes sure the case is real: without a selection the finger would lift in the ordinary
        // way and the test would prove nothing new.
        ASSERT_NE(engine().ui().selected(), nullptr);

        fireUp();
        frame();
        EXPECT_NE(engine().ui().selected(), nullptr) << "the control keeps the selection";
        expectFlamesOut();
        EXPECT_FALSE(ft->newFlames->isPlaying());
        EXPECT_TRUE(pilotShown());
    }
}

// --- Reloads asked for from outside ------------------------------------------------------------

// The shake detector calls reload() at any moment.
TEST_F(FlamethrowerTest, ReloadRequestPutsTheFlamesOutAndRefillsATankWithFuelLeft) {
    frame();
    fireDown();
    frames(kFps);
    ft->reload();
    // Checked with no frame in between, so reload() has to put the flames out itself instead of
    // leaving it to the next update.
    expectFlamesOut();
    EXPECT_EQ(reloadSounds().size(), 1u);
    EXPECT_TRUE(ft->myanimation->isPlaying("Flamethrower_reload"));
    frame();  // still held, but no burning during a reload
    EXPECT_TRUE(pilotShown());
    EXPECT_FALSE(ft->newFlames->isPlaying());

    ft->reload();  // during the reload: only the flames are put out again
    EXPECT_EQ(reloadSounds().size(), 1u);
    ASSERT_TRUE(runUntil([&] { return !ft->isreloading; }, kReloadFrames + 2));
    // A reload fills to 99 whatever the authored amount was, so the tank ends fuller than the 40
    // it started with.
    EXPECT_EQ(ft->currentammo, 99.0f);
    EXPECT_EQ(shown(), "99");
}

TEST_F(FlamethrowerTest, ReadyClipHoldsTheFlamesBack) {
    frame();
    ft->myanimation->play("Flamethrower_ready");
    fireDown();
    frames(10);
    EXPECT_FALSE(roaring());
    EXPECT_TRUE(pilotShown());
    EXPECT_EQ(ft->currentammo, 40.0f);
    // The finger has been down since before the clip ended, so the flames must start by themselves
    // as soon as the clip is over.
    ASSERT_TRUE(runUntil([&] { return roaring(); }, kFps));
    EXPECT_FALSE(ft->myanimation->isPlaying("Flamethrower_ready"));
}

// --- Infinite fuel -----------------------------------------------------------------------------

TEST_F(FlamethrowerTest, InfiniteFuelWritesSpriteDigitsAndLeavesTheReadOutAlone) {
    frame();
    fireDown();
    frames(kFps);
    fireUp();
    frame();
    // One second of burning takes 5 of the 40 units. This 35 must then stay on the read-out for as
    // long as infinite fuel is on.
    EXPECT_EQ(shown(), "35");
    press("InfiniteAmmoToggle");
    frames(2);
    EXPECT_TRUE(ft->infiniteAmmo);
    EXPECT_EQ(label(), "<sprite=9><sprite=9>");

    fireDown();
    frames(10 * kFps);
    // Ten seconds burn 50 units, from 35 down to about -15. Switching the mode on therefore does
    // not refill the tank.
    EXPECT_LT(ft->currentammo, -10.0f) << "the fuel falls on below zero";
    EXPECT_EQ(shown(), "35");
    EXPECT_TRUE(reloadSounds().empty());
    // An empty tank normally asks for a delayed reload; with infinite fuel no such request may be
    // left waiting.
    EXPECT_FALSE(ft->isCallPending("reload"));
    fireUp();
    frame();

    press("InfiniteAmmoToggle");
    frame();
    EXPECT_FALSE(ft->infiniteAmmo);
    // Switching the mode off restores the authored 40, not the 99 of a reload.
    EXPECT_EQ(ft->currentammo, 40.0f);
    EXPECT_EQ(label(), "40");
    EXPECT_EQ(shown(), "40");
}

TEST_F(FlamethrowerTest, InfiniteToggleWithoutALabelStillSwitchesTheModeAndTheFuel) {
    // Cleared before the first frame, so both the opening of the screen and the toggle have to
    // manage without the label.
    ft->ammoCounttxt = nullptr;
    frame();
    fireDown();
    frames(kFps);
    fireUp();
    frame();
    press("InfiniteAmmoToggle");
    frame();
    EXPECT_TRUE(ft->infiniteAmmo);
    EXPECT_TRUE(ft->infiniteAmmoBtn_v2->isOn);
    press("InfiniteAmmoToggle");
    frame();
    EXPECT_FALSE(ft->infiniteAmmo);
    EXPECT_FALSE(ft->infiniteAmmoBtn_v2->isOn);
    EXPECT_EQ(ft->currentammo, 40.0f);
    EXPECT_EQ(shown(), "40");
}

// --- Muzzle glow -------------------------------------------------------------------------------

TEST_F(FlamethrowerTest, OneGlowRoutineAtATimeWhileBurning) {
    frame();
    fireDown();
    for (int i = 0; i < 2 * kFps; ++i) {
        frame();
        // Checked after each frame of the two seconds, since a surplus routine could start and
        // finish between two wider samples.
        ASSERT_LE(engine().scheduler().routineCount(ft), 1u) << "frame " << i;
    }
    EXPECT_TRUE(glowOn());
    EXPECT_EQ(count("active", {{"object", "MuzzleGlow"}, {"on", false}}), 0u) << "no flicker";
    fireUp();
    frame();
    EXPECT_FALSE(glowOn());
    // A routine started before the finger lifted may still be running. These frames let it finish,
    // and the glow must not come back on when it does.
    frames(7);
    EXPECT_EQ(engine().scheduler().routineCount(ft), 0u);
    EXPECT_FALSE(glowOn());
}

// --- Back navigation ---------------------------------------------------------------------------

TEST_F(FlamethrowerTest, BackInSlowMotionRestoresTimeAndGoesBackToTheHubItIsListedOn) {
    frame();
    ft->SlowMoToggle();
    back();
    frame();
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime(), 0.02f);
    EXPECT_EQ(count("sound", {{"clip", "click"}, {"volume", 0.7}}), 1u);
    EXPECT_EQ(engine().activeName(), "Categories_b");  // its category number, 100: no weapon list shows it
}

// --- NumberConverter ---------------------------------------------------------------------------

TEST(NumberConverter, EveryDigitBecomesASpriteTagAndSignsAreDropped) {
    struct Case {
        int num;
        std::string text;
    };
    // INT_MIN is the hard case: its positive counterpart, 2147483648, does not fit in an int, so
    // the sign cannot be dropped by negating an int. Zero must still give one digit instead of an
    // empty text.
    const Case cases[] = {
        {99, "<sprite=9><sprite=9>"},
        {-5, "<sprite=5>"},
        {0, "<sprite=0>"},
        {120, "<sprite=1><sprite=2><sprite=0>"},
        {INT_MIN, "<sprite=2><sprite=1><sprite=4><sprite=7><sprite=4><sprite=8><sprite=3><sprite=6>"
                  "<sprite=4><sprite=8>"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberConverter::ConvertNumberToString(c.num), c.text) << c.num;
}

}  // namespace
}  // namespace rd
