// Leaving a weapon screen during a reload in slow motion, around the frame in which slow motion
// would come back: the next screen starts at normal time whatever was due in the same frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/animation.h"
#include "platform/scenes.h"
#include "platform/time.h"
#include "support/game_fixture.h"
#include "weapons/core/Minigun2.h"
#include "weapons/other/PistolScript2.h"
#include "weapons/other/RPG.h"

namespace rd {
namespace {

// One row of the table. The clip and the reload request are looked up by name at run time, so a
// misspelt string still compiles.
struct SlowReloadCase {
    const char* scene;
    const char* reloadClip;
    const char* reloadCall;  // the weapon's reload request, by name
    const char* leavesTo;
};

class LeaveDuringSlowReloadTest : public testing::GameFixture,
                                  public ::testing::WithParamInterface<SlowReloadCase> {
protected:
    // Any scene name other than the first two yields the minigun, so a row for another weapon
    // needs its own branch here.
    Component* weapon() {
        const std::string scene = GetParam().scene;
        if (scene == "9MMwArms") return find<PistolScript2>();
        if (scene == "Thumper") return find<RPG>();
        return find<Minigun2>();
    }
};

TEST_P(LeaveDuringSlowReloadTest, TheNextScreenStartsAtNormalTime) {
    const SlowReloadCase& c = GetParam();
    load(c.scene);
    frames(2);
    const float length = weapon()->gameObject().getComponent<Animation>()->state(c.reloadClip)->length();
    // Rounding keeps a product just under a whole number from losing a frame. A 2.5 s clip at 60
    // frames per second gives 150, and the loop then tries offsets 148 to 152.
    const int clipFrames = static_cast<int>(std::lround(length * kFps));
    for (int offset = clipFrames - 2; offset <= clipFrames + 2; ++offset) {
        SCOPED_TRACE(offset);
        load(c.scene);
        frame();
        press("SlowMoToggle");
        frames(5);
        // Slow motion must be in force here; otherwise the wait for a scale of 1 would succeed
        // without the reload having changed anything.
        ASSERT_LT(engine().time().timeScale(), 1.0f);
        ASSERT_TRUE(weapon()->call(c.reloadCall));
        ASSERT_TRUE(runUntil([&] { return engine().time().timeScale() == 1.0f; }, 10)) << "the reload runs at normal speed";
        frames(offset - 1);
        back();
        frames(2);
        ASSERT_EQ(engine().scenes().activeName(), c.leavesTo);
        EXPECT_EQ(engine().time().timeScale(), 1.0f);
        EXPECT_EQ(engine().time().fixedDeltaTime(), 0.02f);
    }
}

// The scene name becomes the suffix of the test's name, so it has to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Screens, LeaveDuringSlowReloadTest,
                         ::testing::Values(SlowReloadCase{"9MMwArms", "9MM_reload", "DoReload", "CategoryPistols"},
                                           SlowReloadCase{"Thumper", "RPG_reload", "reload", "CategoryHeavy"},
                                           SlowReloadCase{"Minigun", "Minigun_reload", "DoReload", "CategoryHeavy"}),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
}  // namespace rd
