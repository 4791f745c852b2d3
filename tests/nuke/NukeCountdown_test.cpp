// The arming countdown: shown from the press, counting the whole seconds left on scaled time,
// its bar shrinking, a second press during the wait changing nothing, and gone at the blast.
#include <gtest/gtest.h>

#include "nuke/NukeCountdown.h"
#include "nuke_fixture.h"
#include "platform/ui.h"

namespace rd::testing {
namespace {

class NukeCountdownTest : public NukeFixture {
protected:
    void SetUp() override {
        // The countdown is added to the shared nuke scene so that it follows a working
        // myNukeScript. Its fields refer to other objects by name, so the names given here must
        // agree with one another and with the lookups below.
        nlohmann::json scene = nukeSceneJson();
        scene["objects"].push_back(nlohmann::json::parse(R"({ "name": "Countdown", "components": [
            { "type": "NukeCountdown", "screen": "Screen", "panel": "Panel", "digits": "Digits", "bar": "Bar" } ] })"));
        scene["objects"].push_back(nlohmann::json::parse(R"({ "name": "Panel", "children": [
            { "name": "Digits", "components": [ { "type": "TextLabel", "text": "", "x": 0.3, "y": 0.2, "w": 0.4, "h": 0.1 } ] },
            { "name": "Bar", "components": [ { "type": "Image", "x": 0.2, "y": 0.4, "w": 0.6, "h": 0.02 } ] } ] })"));
        ASSERT_NO_FATAL_FAILURE(loadText("NukeCountdownTest", scene.dump()));
        frame();
        panel_ = engine().find("Panel");
        digits_ = engine().find("Digits")->getComponent<TextLabel>();
        bar_ = engine().find("Bar")->getComponent<Image>();
    }
    myNukeScript& screen() { return *find<myNukeScript>(); }
    GameObject* panel_ = nullptr;
    TextLabel* digits_ = nullptr;
    Image* bar_ = nullptr;
};

TEST_F(NukeCountdownTest, CountsTheWaitFromThePressToTheBlast) {
    EXPECT_FALSE(panel_->activeSelf()) << "hidden until a press";
    // Both rounds use the same offsets because they are game time: at scale 0.25 the 3 s wait
    // takes 12 s of real time, yet each digit changes at the same game second.
    for (const float scale : {1.0f, 0.25f}) {
        if (scale != 1.0f) screen().SetTimeScale();
        const double pressed = engine().time().gameSeconds();
        screen().NukeButtonPressed();
        frame();
        EXPECT_TRUE(panel_->activeSelf()) << "time scale " << scale;
        EXPECT_EQ(digits_->text, "3");
        runToGameTime(pressed + 1.1);
        // After 1.1 s there are 1.9 s left, shown as 2: the count rounds up.
        EXPECT_EQ(digits_->text, "2");
        screen().NukeButtonPressed();  // during the wait: no new blast, no new count
        runToGameTime(pressed + 2.1);
        EXPECT_EQ(digits_->text, "1");
        // With 0.9 s of 3 s left the width is 0.6 * 0.3 = 0.18; the tolerance of 0.02 is worth 0.1
        // s of waiting.
        EXPECT_NEAR(bar_->w, 0.6f * 0.9f / 3.0f, 0.02f) << "the bar shrinks with the wait";
        runToGameTime(pressed + 3.05);
        EXPECT_FALSE(panel_->activeSelf()) << "gone at the blast";
        // Running to 30 s passes the 29 s lock-out, so the next round's press is accepted.
        runToGameTime(pressed + 30.0);
        EXPECT_FALSE(panel_->activeSelf());
    }
}

}  // namespace
}  // namespace rd::testing
