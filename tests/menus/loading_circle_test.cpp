// LoadingCircle: turns its object about z at 200 degrees per second of scaled time.
#include "menus/LoadingCircle.h"

#include "support/game_fixture.h"

namespace rd::testing {
namespace {

class LoadingCircleTest : public GameFixture {};

TEST_F(LoadingCircleTest, TurnsOnScaledTimeAndStandsStillAtTimeScaleZero) {
    loadText("Spinner", R"({"objects": [{"name": "Circle", "components": [{"type": "LoadingCircle"}]}]})");
    Transform& t = engine().find("Circle")->transform();
    frames(31);  // frame 0 has no duration: half a second
    EXPECT_NEAR(t.localEulerAngles().z, 100.0f, 0.05f);
    EXPECT_NEAR(t.localEulerAngles().x, 0.0f, 0.05f);
    engine().time().setTimeScale(0.5f);
    frames(30);
    EXPECT_NEAR(t.localEulerAngles().z, 150.0f, 0.05f);
    engine().time().setTimeScale(0.0f);
    const Quat before = t.localRotation();
    frames(60);
    EXPECT_EQ(t.localRotation(), before);
}

}  // namespace
}  // namespace rd::testing
