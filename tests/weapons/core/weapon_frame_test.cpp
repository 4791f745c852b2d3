// WeaponFrame on a bare component that composes it: the span of a reload from its clip to its
// refill (the clip alone ends a frame too early), and the two orders of switching slow motion
// off that the weapons choose between.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/segment_display.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "weapons/core/WeaponFrame.h"

namespace rd {
namespace {

using nlohmann::json;

// A minimal owner for a WeaponFrame. The frame is constructed while these fields still hold null,
// yet the tests expect it to see what the scene loads afterwards and to change slowMoActive here,
// so it has to work on the fields themselves and not on their first values.
class FrameProbe : public Component {
public:
    static constexpr std::string_view kClassName = "FrameProbe";
    // The names given here are the keys that kProbeScene uses. The fields left out, such as
    // clickSound and segmentDisplay, stay null in these tests.
    static void describe(ClassBuilder<FrameProbe>& c) {
        c.field("fireAudioSource", &FrameProbe::fireAudioSource)
            .field("emptySound", &FrameProbe::emptySound)
            .field("speedUp", &FrameProbe::speedUp)
            .field("speedDown", &FrameProbe::speedDown)
            .field("reloadAnim", &FrameProbe::reloadAnim)
            .field("slowMoBtn_v2", &FrameProbe::slowMoBtn_v2)
            .routine("DeactivateSlowMo", &FrameProbe::DeactivateSlowMo);
    }

    AudioSource* fireAudioSource = nullptr;
    AudioClip* clickSound = nullptr;
    AudioClip* emptySound = nullptr;
    AudioClip* speedUp = nullptr;
    AudioClip* speedDown = nullptr;
    Toggle* infiniteAmmoBtn_v2 = nullptr;
    Toggle* slowMoBtn_v2 = nullptr;
    SegmentDisplay* segmentDisplay = nullptr;
    Animation* myanimation = nullptr;
    AnimationClip* reloadAnim = nullptr;
    GameObject* bannerBG = nullptr;
    bool slowMoActive = false;

    void onCreate() override { myanimation = getComponent<Animation>(); }
    // Forwards with the same 0.5 slow-motion factor that the tests pass to SlowMoToggle, so a
    // change to one needs a change to the other.
    Routine DeactivateSlowMo(float waitTime) { return frame.DeactivateSlowMo(waitTime, 0.5f); }

    // Designated initializers must follow the order in which the aggregate declares its members,
    // so a new entry cannot go just anywhere in the list.
    WeaponFrame frame{*this,
                      {.fireAudioSource = fireAudioSource,
                       .clickSound = clickSound,
                       .emptySound = emptySound,
                       .speedUp = speedUp,
                       .speedDown = speedDown,
                       .infiniteAmmoBtn_v2 = infiniteAmmoBtn_v2,
                       .slowMoBtn_v2 = slowMoBtn_v2,
                       .segmentDisplay = segmentDisplay,
                       .myanimation = myanimation,
                       .reloadAnim = reloadAnim,
                       .bannerBG = bannerBG,
                       .slowMoActive = slowMoActive}};
};

// At 60 frames a second the 0.5 s reload clip lasts about 30 frames. Probe_other exists to
// displace it halfway.
constexpr const char* kProbeScene = R"({
    "sounds": { "empty": { "length": 0.1 }, "speed_up": { "length": 0.5 }, "speed_down": { "length": 0.5 } },
    "clips": { "Probe_reload": { "length": 0.5 }, "Probe_other": { "length": 0.2 } },
    "objects": [
        { "name": "Probe", "components": [
            { "type": "Animation", "clips": ["Probe_reload", "Probe_other"] },
            { "type": "FrameProbe", "fireAudioSource": "FireAudio", "emptySound": "empty",
              "speedUp": "speed_up", "speedDown": "speed_down", "reloadAnim": "Probe_reload",
              "slowMoBtn_v2": "SlowMoToggle" } ] },
        { "name": "FireAudio", "components": [ { "type": "AudioSource" } ] },
        { "name": "SlowMoToggle", "components": [ { "type": "Toggle", "x": 0.6, "y": 0.8, "w": 0.3, "h": 0.1 } ] }
    ] })";

class WeaponFrameTest : public testing::GameFixture {
protected:
    void SetUp() override {
        // The type has to be registered before the scene text is loaded, because the scene names
        // its component by this class name.
        engine().registry().add<FrameProbe>();
        ASSERT_NO_FATAL_FAILURE(loadText("Probe", kProbeScene));
        probe = find<FrameProbe>();
        ASSERT_NE(probe, nullptr);
        frame();
    }
    bool clipPlaying() const { return probe->myanimation->isPlaying("Probe_reload"); }

    FrameProbe* probe = nullptr;
};

TEST_F(WeaponFrameTest, AReloadRunsFromItsClipUntilItsRefillNotUntilTheClipEnds) {
    WeaponFrame& f = probe->frame;
    EXPECT_FALSE(f.reloadRunning());
    EXPECT_FLOAT_EQ(f.reloadClipLength(), 0.5f);
    // Switched off by hand so that the later check on interactable shows endReload switching the
    // toggle back on.
    f.disableSlowMoToggle();
    f.playReloadClip();
    EXPECT_TRUE(clipPlaying());
    // The clip needs about 30 frames; the limit of 60 just keeps a clip that does not end from
    // hanging the test.
    ASSERT_TRUE(runUntil([&] { return !clipPlaying(); }, 60));
    EXPECT_TRUE(f.reloadRunning()) << "the clip has gone, the refill has not landed";

    // A refused slow-motion tap in that frame, as during the clip.
    f.SlowMoToggle(0.5f);
    EXPECT_FALSE(probe->slowMoActive);
    EXPECT_EQ(count("sound", {{"op", "oneshot"}, {"clip", "empty"}}), 1u);

    f.endReload();
    EXPECT_FALSE(f.reloadRunning());
    EXPECT_TRUE(probe->slowMoBtn_v2->interactable);

    // The reload clip played by anything else counts while it plays, and owes no refill.
    probe->myanimation->play("Probe_reload");
    EXPECT_TRUE(f.reloadRunning());
    ASSERT_TRUE(runUntil([&] { return !clipPlaying(); }, 60));
    EXPECT_FALSE(f.reloadRunning());

    // A reload cut short is over at once.
    f.playReloadClip();
    probe->myanimation->play("Probe_other");
    // The reload clip has been displaced, but its refill is still owed, so the reload counts as
    // running until cancelReload drops the debt.
    EXPECT_TRUE(f.reloadRunning());
    f.cancelReload();
    EXPECT_FALSE(f.reloadRunning());
}

TEST_F(WeaponFrameTest, SlowMotionOffRunsItsStepsInTheOrderTheWeaponChose) {
    struct Case {
        WeaponFrame::SlowMoOff off;
        std::vector<std::string> steps;
    };
    // Both cases restore the scale first and the fixed step second, which gives two time events:
    // 0.01 is the slowed step, 0.02 x 0.5, and 0.02 the normal one. What differs is whether the
    // stop comes before or after the first of them.
    const Case cases[] = {
        {WeaponFrame::SlowMoOff::SoundFirst, {"stop", "time 1 0.01", "time 1 0.02", "speed_up"}},
        {WeaponFrame::SlowMoOff::TimeScaleFirst,
         {"time 1 0.01", "stop", "time 1 0.02", "speed_up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps[0]);
        probe->frame.SlowMoToggle(0.5f, c.off);
        ASSERT_TRUE(probe->slowMoActive);
        EXPECT_FLOAT_EQ(engine().time().timeScale(), 0.5f);
        EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime(), 0.01f);
        // Drops the events of switching on, so that the steps collected below belong to switching
        // off alone.
        clearTrace();
        probe->frame.SlowMoToggle(0.5f, c.off);
        std::vector<std::string> steps;
        for (const json& e : trace()) {
            if (e["ev"] == "time") {
                // dump() writes a number as the trace holds it. The expected "time 1" therefore
                // relies on a whole scale being stored as an integer, since a double would be
                // written as "1.0".
                steps.push_back("time " + e["scale"].dump() + " " + e["fixed"].dump());
            } else if (e["ev"] == "sound" && e["source"] == "FireAudio") {
                steps.push_back(e["op"] == "stop" ? std::string("stop")
                                                  : e["clip"].get<std::string>());
            }
        }
        EXPECT_EQ(steps, c.steps);
        // Slow motion must be off again here, as the next case begins by toggling it on.
        EXPECT_FALSE(probe->slowMoActive);
        EXPECT_FALSE(probe->slowMoBtn_v2->isOn);
        EXPECT_FLOAT_EQ(probe->fireAudioSource->pitch, 1.0f);
    }
}

}  // namespace
}  // namespace rd
