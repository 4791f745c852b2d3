// A screen entered through a background load shows first on a frame that rasterises nothing: its
// artwork was made away from the frames while the last picture stayed up.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "desktop/offscreen.h"
#include "desktop/renderer.h"
#include "desktop/vector_art.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

class ScreenPrepareTest : public testing::GameFixture,
                          public ::testing::WithParamInterface<const char*> {
protected:
    /// Frames and pictures until the screen now loaded shows; false when it does not in ten
    /// thousand (each waits a millisecond for the rasters under way).
    bool showCurrent(OffscreenView& view) {
        for (int i = 0; i < 10000; ++i) {
            frame();
            view.draw();
            if (!view.sceneRenderer()->preparing()) return true;
            SDL_Delay(1);
        }
        return false;
    }
};

TEST_P(ScreenPrepareTest, TheFirstPictureOfAWeaponRasterisesNothing) {
    const std::string weapon = GetParam();
    load("MainMenu");
    OffscreenView view(engine(), 450, 800);
    ASSERT_TRUE(view.ok());
    SceneRenderer& scene = *view.sceneRenderer();
    scene.prepareScreens(kPrepareSeconds);
    ASSERT_TRUE(showCurrent(view));
    const int menu = scene.art().rasterised();
    EXPECT_GT(menu, 0);

    engine().loadAsync(weapon);
    bool shown = false;
    for (int i = 0; i < 10000 && !shown; ++i) {
        frame();
        const int before = scene.art().rasterised();
        view.draw();
        const Scene* active = engine().activeScene();
        shown = active && active->name() == weapon && !scene.preparing();
        if (shown)
            EXPECT_EQ(scene.art().rasterised(), before) << "frame " << i;
        else
            SDL_Delay(1);
    }
    ASSERT_TRUE(shown);
    EXPECT_GT(scene.art().rasterised(), menu) << "the weapon's artwork was made before it showed";
}

INSTANTIATE_TEST_SUITE_P(Weapons, ScreenPrepareTest, ::testing::Values("AK47", "Flamethrower"));

}  // namespace
}  // namespace rd
