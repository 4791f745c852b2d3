// A screen entered through a background load shows first on a frame that rasterises nothing and
// makes no texture: its artwork was made away from the frames while the last picture stayed up,
// and so were the textures its turned parts are resampled into (the pistol reloads as it opens).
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

TEST_P(ScreenPrepareTest, TheFirstPictureOfAWeaponRasterisesNothingAndMakesNoTexture) {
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
        const int turnTextures = scene.turnTexturesMade();
        view.draw();
        const Scene* active = engine().activeScene();
        shown = active && active->name() == weapon && !scene.preparing();
        if (shown) {
            EXPECT_EQ(scene.art().rasterised(), before) << "frame " << i;
            EXPECT_EQ(scene.turnTexturesMade(), turnTextures) << "frame " << i;
        } else
            SDL_Delay(1);
    }
    ASSERT_TRUE(shown);
    EXPECT_GT(scene.art().rasterised(), menu) << "the weapon's artwork was made before it showed";
}

// The pistol opens on a reload that turns it: the textures its turned parts are resampled into
// are made while the last picture stays up, with room for it to turn further, and no picture of
// the reload makes one.
TEST_F(ScreenPrepareTest, TheTexturesOfTurnedPartsAreMadeBeforeTheFirstPicture) {
    load("ClassicPistol");
    frames(6);  // into the reload: the pistol tilted part of the way
    OffscreenView view(engine(), 450, 800);
    ASSERT_TRUE(view.ok());
    SceneRenderer& scene = *view.sceneRenderer();
    scene.prepareScreens(kPrepareSeconds);
    int ahead = 0;
    bool shown = false;
    for (int i = 0; i < 10000 && !shown; ++i) {
        ahead = scene.turnTexturesMade();
        view.draw();
        shown = !scene.preparing();
        if (!shown) SDL_Delay(1);
    }
    ASSERT_TRUE(shown);
    EXPECT_GT(ahead, 0) << "made while the last picture stayed up";
    EXPECT_EQ(scene.turnTexturesMade(), ahead) << "on the first picture";
    for (int i = 0; i < 60; ++i) {
        frame();
        view.draw();
    }
    EXPECT_EQ(scene.turnTexturesMade(), ahead) << "as the reload turned it further and back";
}

INSTANTIATE_TEST_SUITE_P(Weapons, ScreenPrepareTest, ::testing::Values("AK47", "Flamethrower"));

}  // namespace
}  // namespace rd
