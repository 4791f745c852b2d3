// The UI as a touch screen: a control is selected as the finger lands and acts as it lifts over
// it; a press that slides off, or that a scroll view takes as a drag, does nothing; a quick tap
// between two frames is one click. A touch that begins on a greyed-out control selects nothing,
// activates nothing and drops the old selection, while the control still takes the touch.
#include "platform/ui.h"

#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "platform/scroll.h"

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
        c.control->interactable = true;  // interactable by the lift: the press was never held
        engine.input().touchUp(finger);
        runFrames(1);
        EXPECT_EQ(logOf("Probe.Ping").size(), pings);
        EXPECT_EQ(slow->isOn, wasOn);

        // Interactable: the same touch selects it as it lands and activates it as it lifts.
        engine.input().touchDown(++finger, c.x, c.y);
        runFrames(1);
        EXPECT_EQ(engine.ui().selected(), c.control);
        EXPECT_EQ(logOf("Probe.Ping").size(), pings);
        engine.input().touchUp(finger++);
        runFrames(1);
        EXPECT_EQ(logOf("Probe.Ping").size(), pings + 1);
    }
}

TEST_F(UiTest, AControlActsWhenTheFingerLiftsOverIt) {
    ASSERT_EQ(loadScene("Controls", kControls), "");
    auto* back = engine.find("Back")->getComponent<Button>();
    runFrames(1);
    struct Point {
        float x, y;
    };
    constexpr Point kOn{0.25f, 0.85f}, kOff{0.25f, 0.5f}, kOnSlow{0.75f, 0.85f};
    struct Case {
        const char* name;
        std::vector<Point> path;  // where the finger is in each frame after the one it lands in
        bool clicks;
    };
    const Case cases[] = {
        {"lifted where it landed", {kOn}, true},
        {"moved a little on the control", {{0.3f, 0.82f}, {0.35f, 0.88f}}, true},
        {"slid off and lifted away", {kOff, kOff}, false},
        {"slid off and back on", {kOff, kOn}, true},
        {"lifted over another control", {kOnSlow}, false},
    };
    int finger = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t pings = logOf("Probe.Ping").size();
        engine.input().touchDown(finger, kOn.x, kOn.y);
        runFrames(1);
        EXPECT_EQ(engine.ui().selected(), back) << "selected as the finger lands";
        for (std::size_t i = 0; i < c.path.size(); ++i) {
            engine.input().touchDown(finger, c.path[i].x, c.path[i].y);
            if (i + 1 == c.path.size()) engine.input().touchUp(finger);
            runFrames(1);
            if (i + 1 < c.path.size()) {
                EXPECT_EQ(logOf("Probe.Ping").size(), pings) << "acts only on the lift";
            }
        }
        EXPECT_EQ(logOf("Probe.Ping").size(), pings + (c.clicks ? 1u : 0u));
        EXPECT_FALSE(engine.find("Slow")->getComponent<Toggle>()->isOn)
            << "the other control never acts";
        runFrames(1);
        ++finger;
    }
}

TEST_F(UiTest, APressAndLiftBeforeOneFrameIsOneClickInThatFrame) {
    ASSERT_EQ(loadScene("Controls", kControls), "");
    runFrames(1);
    log.clear();
    engine.input().touchDown(0, 0.25f, 0.85f);
    engine.input().touchUp(0);
    runFrames(1);
    EXPECT_EQ(logOfFrame(1),
              (std::vector<std::string>{"Probe.Ping", "Probe.update", "Probe.late"}));
    EXPECT_EQ(engine.ui().selected(), engine.find("Back")->getComponent<Button>());
    EXPECT_TRUE(engine.ui().isPointerOverControl(0))
        << "the weapon screens see the tap on the control";
    runFrames(2);
    EXPECT_EQ(logOf("Probe.Ping").size(), 1u);
}

// A list whose tile covers most of its viewport, as the weapon lists' tiles do.
const std::string kList = R"({
    "objects": [
        { "name": "Probe", "components": [ { "type": "Recorder" } ] },
        { "name": "View", "components": [ { "type": "ScrollRect", "x": 0, "y": 0, "w": 1, "h": 0.5,
            "content": "View/Content", "contentHeight": 1.5 } ],
          "children": [ { "name": "Content", "children": [
            { "name": "Tile", "components": [ { "type": "Button", "x": 0.1, "y": 0.1, "w": 0.8, "h": 0.3,
                "onClick": [ { "target": "Probe", "call": "Recorder.Ping" } ] } ] } ] } ] } ] })";

TEST_F(UiTest, DraggingAListFromATileScrollsItAndOpensNothing) {
    engine.registry().add<ScrollRect>();
    ASSERT_EQ(loadScene("List", kList), "");
    auto* view = engine.find("View")->getComponent<ScrollRect>();
    runFrames(1);
    struct Case {
        const char* name;
        std::vector<float>
            dy;  // the finger's offset from where it landed, one per frame; lifts after the last
        bool drags, clicks;
    };
    const Case cases[] = {
        // Back over the tile by the lift: still no click once the list took the drag.
        {"dragged and brought back", {-0.02f, -0.06f, -0.02f, 0.0f}, true, false},
        {"flicked and lifted before the list saw it move", {-0.1f}, false, false},
        {"a jitter below the drag threshold", {0.004f, -0.004f, 0.0f}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        const std::size_t pings = logOf("Probe.Ping").size();
        const float x = 0.5f, y = 0.3f;
        engine.input().touchDown(7, x, y);
        runFrames(1);
        for (std::size_t i = 0; i < c.dy.size(); ++i) {
            engine.input().touchDown(7, x, y + c.dy[i]);
            if (i + 1 == c.dy.size()) engine.input().touchUp(7);
            runFrames(1);
        }
        EXPECT_EQ(traceOf("drag").size(), c.drags ? 2u : 0u);
        EXPECT_EQ(logOf("Probe.Ping").size(), pings + (c.clicks ? 1u : 0u));
        runFrames(120);  // the list comes to rest
        view->scrollBy(0.0f, 5.0f);
    }
}

// A screen wider than tall puts a control's wide box in force, for the touch as for the picture;
// back upright, the box it was authored with. A control with no wide box stays where it was.
TEST_F(UiTest, AWideScreenPutsTheWideBoxInForce) {
    const std::string scene = R"({ "objects": [
        { "name": "Back", "components": [ { "type": "Button", "x": 0.05, "y": 0.04, "w": 0.25, "h": 0.05,
            "wideX": 0.015, "wideY": 0.3, "wideW": 0.13, "wideH": 0.07 } ] },
        { "name": "Slow", "components": [ { "type": "Toggle", "x": 0.6, "y": 0.8, "w": 0.3, "h": 0.1 } ] } ] })";
    ASSERT_EQ(loadScene("Wide", scene), "");
    runFrames(1);
    auto* back = engine.find("Back")->getComponent<Button>();
    auto* slow = engine.find("Slow")->getComponent<Toggle>();
    EXPECT_EQ(engine.ui().hitTest(0.1f, 0.06f), back);
    engine.display().setScreenSize(1280, 720);
    EXPECT_EQ(engine.ui().hitTest(0.1f, 0.06f), nullptr);
    EXPECT_EQ(engine.ui().hitTest(0.05f, 0.33f), back);
    EXPECT_EQ(engine.ui().hitTest(0.75f, 0.85f), slow);
    engine.find("Back")->setActive(false);
    engine.display().setScreenSize(450, 800);
    engine.find("Back")->setActive(true);
    EXPECT_EQ(engine.ui().hitTest(0.1f, 0.06f), back) << "enabled again on an upright screen";
    EXPECT_FLOAT_EQ(back->w, 0.25f);
}

}  // namespace
}  // namespace rd

namespace rd {
namespace {

TEST_F(UiTest, ATextLabelOfAnUnknownStyleIsReportedAndDrawnAsBodyText) {
    ASSERT_EQ(loadScene("Styles", R"({ "objects": [
        { "name": "Heading", "components": [ { "type": "TextLabel", "text": "Hi", "style": "title" } ] },
        { "name": "Shout", "components": [ { "type": "TextLabel", "text": "Hi", "style": "huge" } ] } ] })"),
              "");
    EXPECT_EQ(engine.find("Heading")->getComponent<TextLabel>()->role(), TextRole::Title);
    EXPECT_EQ(engine.find("Shout")->getComponent<TextLabel>()->role(), TextRole::Body);
    const std::vector<std::string> e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_NE(e[0].find("TextLabel on \"Shout\": unknown style \"huge\""), std::string::npos) << e[0];
}

}  // namespace
}  // namespace rd
