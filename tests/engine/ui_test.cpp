// The UI selection: only an interactable control becomes selected when a touch begins on it; a
// touch that begins on a greyed-out one selects nothing, activates nothing and drops the old
// selection, while the control still takes the touch (the finger is over a control).
#include "platform/ui.h"

#include <string>

#include "engine_fixture.h"

namespace rd {
namespace {

using UiTest = EngineTest;

const std::string kControls = R"({
    "objects": [
        { "name": "Probe", "components": [ { "type": "Recorder" } ] },
        { "name": "Slow", "components": [ { "type": "Toggle", "x": 0.6, "y": 0.8, "w": 0.3, "h": 0.1,
            "onValueChanged": [ { "target": "Probe", "call": "Recorder.Ping" } ] } ] },
        { "name": "Back", "components": [ { "type": "Button", "x": 0.1, "y": 0.8, "w": 0.3, "h": 0.1,
            "onClick": [ { "target": "Probe", "call": "Recorder.Ping" } ] } ] } ] })";

TEST_F(UiTest, ATouchOnAControlThatIsNotInteractableSelectsAndActivatesNothing) {
    ASSERT_EQ(loadScene("Controls", kControls), "");
    auto* slow = engine.find("Slow")->getComponent<Toggle>();
    auto* back = engine.find("Back")->getComponent<Button>();
    runFrames(1);

    struct Case {
        UiControl* control;
        float x, y;
    };
    int finger = 0;
    for (const Case c : {Case{slow, 0.75f, 0.85f}, Case{back, 0.25f, 0.85f}}) {
        SCOPED_TRACE(c.control->gameObject().name());
        // Something else holds the selection first.
        UiControl* other = c.control == slow ? static_cast<UiControl*>(back) : slow;
        engine.ui().setSelected(other);
        c.control->interactable = false;
        const std::size_t pings = logOf("Probe.Ping").size();
        const bool wasOn = slow->isOn;

        engine.input().touchDown(finger, c.x, c.y);
        runFrames(1);
        EXPECT_EQ(engine.ui().selected(), nullptr);
        EXPECT_TRUE(engine.ui().isPointerOverControl(finger))
            << "the control still takes the touch";
        EXPECT_EQ(logOf("Probe.Ping").size(), pings);
        EXPECT_EQ(slow->isOn, wasOn);
        engine.input().touchUp(finger);
        runFrames(1);

        // Interactable again: the same touch selects and activates it.
        c.control->interactable = true;
        engine.input().touchDown(++finger, c.x, c.y);
        runFrames(1);
        EXPECT_EQ(engine.ui().selected(), c.control);
        EXPECT_EQ(logOf("Probe.Ping").size(), pings + 1);
        engine.input().touchUp(finger++);
        runFrames(1);
    }
}

}  // namespace
}  // namespace rd
