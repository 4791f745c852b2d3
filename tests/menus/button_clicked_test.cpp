// ButtonClicked: sound, success pulse and a scale punch that never adds up over quick taps; a
// switch flips its object and a second tap flips it back.
#include <cmath>

#include "menus/ButtonClicked.h"
#include "platform/tween.h"
#include "support/game_fixture.h"

namespace rd::testing {
namespace {

// Taps are made by calling ButtonWasClicked() directly on two buttons of a small scene, and the
// results are read from the trace and from the button's scale. "Plain" has neither a sound source
// nor an object to switch, so it shows the pulse and the punch alone; "Switch" is tied to both.
// Time moves only through frame() and frames(), which lets a test place a tap inside a punch that
// is still running.
constexpr const char* kScene = R"({"objects": [
  {"name": "Audio", "components": [{"type": "AudioSource"}]},
  {"name": "Panel"},
  {"name": "Plain", "components": [{"type": "ButtonClicked"}]},
  {"name": "Switch", "components": [{"type": "ButtonClicked", "isSomeSwitch": true, "thingToToggle": "Panel",
                                     "myAS": "Audio", "myAudioClip": "click"}]}]})";

class ButtonClickedTest : public GameFixture {
protected:
    void SetUp() override {
        loadText("Buttons", kScene);
        frame();
    }
    // There is no null check: the name has to be one of the objects in kScene that carry the
    // component.
    ButtonClicked& on(const char* name) {
        return *engine().find(name)->getComponent<ButtonClicked>();
    }
    Transform& scaleOf(const char* name) { return engine().find(name)->transform(); }
};

TEST_F(ButtonClickedTest, WithoutASourceItStillPulsesAndPunches) {
    on("Plain").ButtonWasClicked();
    EXPECT_EQ(count("haptic", {{"kind", "success"}}), 1u);
    EXPECT_EQ(count("sound"), 0u);
    frames(3);
    EXPECT_NE(scaleOf("Plain").localScale().x, 1.0f);
    // 43 frames in all are about 0.7 s at sixty a second, past the end of the punch. The scale is
    // then compared exactly, since even a tiny remainder would add up over many taps.
    frames(40);  // past half a second: back where it started
    EXPECT_EQ(scaleOf("Plain").localScale().x, 1.0f);
}

TEST_F(ButtonClickedTest, QuickTapsNeverGrowBeyondOnePunch) {
    float largest = 0.0f;
    for (int tap = 0; tap < 6; ++tap) {
        on("Plain").ButtonWasClicked();
        // Four frames are about 0.07 s, so each further tap lands within the half-second punch
        // before it.
        for (int f = 0; f < 4; ++f) {
            frame();
            largest = std::max(largest, std::fabs(scaleOf("Plain").localScale().x - 1.0f));
        }
    }
    // Keeps the upper bound from passing merely because nothing moved.
    EXPECT_GT(largest, 0.1f);
    // 0.75 is the size of one punch; a punch started from an already enlarged scale would exceed
    // it.
    EXPECT_LE(largest, 0.75f + 1e-6f);
    frames(40);
    EXPECT_EQ(scaleOf("Plain").localScale().x, 1.0f);
    EXPECT_EQ(count("tween", {{"op", "rewind"}}), 5u)
        << "every tap after the first found a punch running";
    int tweens = 0;
    for (const auto& c : engine().find("Plain")->components()) tweens += dynamic_cast<Tween*>(c.get()) != nullptr;
    EXPECT_EQ(tweens, 1) << "one tween reused tap after tap, not one more per tap";
}

TEST_F(ButtonClickedTest, TheOffsetStaysWithinThePunchAndEndsAtTheStart) {
    const Vec3 punch{0.75f, 0.75f, 0.75f};
    for (int i = 0; i <= 100; ++i) {
        const float t = static_cast<float>(i) / 100.0f;
        // At elasticity 1 the scale swings to both sides of the start, hence the absolute value;
        // at elasticity 0 it stays on the positive side.
        EXPECT_LE(std::fabs(Tween::punchOffsetAt(punch, 10, 1.0f, t).x), 0.75f) << t;
        EXPECT_GE(Tween::punchOffsetAt(punch, 10, 0.0f, t).x, 0.0f)
            << "no swing back past the start at elasticity 0";
    }
    EXPECT_EQ(Tween::punchOffsetAt(punch, 10, 1.0f, 1.0f).x, 0.0f);
}

TEST_F(ButtonClickedTest, ASwitchFlipsItsObjectAndASecondTapRestoresIt) {
    on("Switch").ButtonWasClicked();
    // Reads the panel through the component's own reference, which does not depend on finding a
    // switched-off object by name.
    EXPECT_FALSE(
        engine().find("Switch")->getComponent<ButtonClicked>()->thingToToggle->activeSelf());
    EXPECT_EQ(count("sound", {{"clip", "click"}, {"volume", 1}}), 1u);
    on("Switch").ButtonWasClicked();
    EXPECT_TRUE(engine().find("Panel")->activeSelf());
}

}  // namespace
}  // namespace rd::testing
