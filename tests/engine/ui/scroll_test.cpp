// Scroll views: a drag moves the content and the controls on it, begin and end are reported
// once, the content coasts after the finger lifts and springs back from beyond an end.
#include "platform/scroll.h"

#include "support/game_fixture.h"

namespace rd::testing {
namespace {

constexpr const char* kList = R"({"objects": [
  {"name": "Hits", "components": [{"type": "Button"}]},
  {"name": "View", "components": [{"type": "ScrollRect", "x": 0, "y": 0, "w": 1, "h": 0.5,
      "content": "View/Content", "contentHeight": 1.5}],
   "children": [{"name": "Content", "children": [
      {"name": "Row", "components": [{"type": "Button", "x": 0.1, "y": 0.8, "w": 0.8, "h": 0.1}]}]}]}]})";

class ScrollTest : public GameFixture {
protected:
    static constexpr int kFinger = 3;
    void SetUp() override {
        loadText("List", kList);
        frame();
        view = find<ScrollRect>();
    }
    /// A finger lands on the view and moves by `dy` each frame for `steps` frames, then lifts.
    void drag(float dy, int steps) {
        engine().input().touchDown(kFinger, 0.5f, 0.25f);
        engine().ui().pressThisFrame(view, kFinger);
        frame();
        for (int i = 1; i <= steps; ++i) {
            engine().input().touchDown(kFinger, 0.5f, 0.25f + dy * static_cast<float>(i));
            frame();
        }
        engine().input().touchUp(kFinger);
        frame();
    }
    float row() { return engine().find("Row")->getComponent<Button>()->y; }
    ScrollRect* view = nullptr;
};

TEST_F(ScrollTest, ADragMovesTheContentThenItCoastsAndComesToRest) {
    drag(-0.03f, 8);
    EXPECT_EQ(count("drag", {{"op", "begin"}}), 1u);
    EXPECT_EQ(count("drag", {{"op", "end"}}), 1u);
    const float released = view->offset().y;
    EXPECT_LT(released, -0.15f) << "followed the finger, less the threshold";
    EXPECT_NEAR(row(), 0.8f + released, 1e-6f) << "the controls on the content move with it";
    EXPECT_LT(view->velocity().y, 0.0f);
    frames(600);
    EXPECT_LT(view->offset().y, released) << "coasted on after the finger lifted";
    EXPECT_EQ(view->velocity().y, 0.0f);
    ASSERT_EQ(count("scroll"), 1u);
    EXPECT_NEAR(events("scroll")[0]["y"].get<double>(), view->offset().y, 1e-6);
}

TEST_F(ScrollTest, BeyondAnEndTheContentSpringsBackAndAPressWithoutMovementIsNoDrag) {
    drag(0.05f, 6);  // down past the top end
    EXPECT_GT(view->offset().y, 0.0f);
    frames(60);
    EXPECT_EQ(view->offset().y, 0.0f);
    EXPECT_EQ(view->normalizedPosition().y, 0.0f);

    clearTrace();
    drag(0.0f, 3);
    EXPECT_EQ(count("drag"), 0u);

    view->scrollBy(0.0f, -5.0f);  // the wheel stops at the bottom end
    EXPECT_FLOAT_EQ(view->offset().y, -1.0f);
    EXPECT_FLOAT_EQ(view->normalizedPosition().y, 1.0f);
}

}  // namespace
}  // namespace rd::testing

namespace rd::testing {
namespace {

TEST_F(ScrollTest, TheWheelOverTheViewAndTheArrowKeysStepWithinTheEnds) {
    engine().input().addScroll(0.0f, -2.0f, 0.5f, 0.25f);  // two notches towards the player
    frame();
    EXPECT_NEAR(view->offset().y, -0.16f, 1e-6f);
    engine().input().addScroll(0.0f, -1.0f, 0.5f, 0.9f);  // below the view: not for it
    frame();
    EXPECT_NEAR(view->offset().y, -0.16f, 1e-6f);
    engine().input().addScroll(0.0f, 5.0f, -1.0f,
                               -1.0f);  // the up key five times: stops at the top
    frame();
    EXPECT_EQ(view->offset().y, 0.0f);
}

}  // namespace
}  // namespace rd::testing
