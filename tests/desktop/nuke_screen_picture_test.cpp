// The nuke screen drawn off-screen in perspective: sky above the horizon, ground below, the
// house where the camera looks, the white flash over everything, and the house smaller when it
// stands further away.
#include <gtest/gtest.h>

#include "desktop/offscreen.h"
#include "nuke/myNukeScript.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

class PerspectiveViewTest : public testing::GameFixture {
protected:
    static constexpr int kW = 450;
    static constexpr int kH = 800;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load("Nuke"));
        frames(2);
        view_ = std::make_unique<OffscreenView>(engine(), kW, kH);
        ASSERT_TRUE(view_->ok());
        view_->draw();
    }
    /// Pixels in a band of rows (parts of the height) whose colour passes `pred`.
    template <class F>
    int countRows(float y0, float y1, F&& pred) const {
        int n = 0;
        for (int y = static_cast<int>(y0 * kH); y < static_cast<int>(y1 * kH); ++y)
            for (int x = 0; x < kW; ++x)
                if (pred(view_->pixel(x, y))) ++n;
        return n;
    }
    static bool sky(SDL_Color c) { return c.b > 180 && c.b > c.r + 30; }
    static bool grass(SDL_Color c) { return c.g > c.b + 15 && c.g >= c.r; }
    static bool roof(SDL_Color c) { return c.r > 110 && c.g < 70 && c.b < 60; }
    std::unique_ptr<OffscreenView> view_;
};

TEST_F(PerspectiveViewTest, SkyAboveGroundBelowAndTheModelAtTheHorizon) {
    EXPECT_GT(countRows(0.15f, 0.3f, sky), kW * kH * 0.15 * 0.9);
    EXPECT_GT(countRows(0.52f, 0.62f, grass), kW * kH * 0.1 * 0.9);
    const int roofNear = countRows(0.3f, 0.5f, roof);
    EXPECT_GT(roofNear, 200) << "the house's roof, ahead of the camera";

    // The same house twice as far away covers about a quarter of the area.
    GameObject* house = find<myNukeScript>()->prefabGO1;
    ASSERT_NE(house, nullptr);
    Vec3 p = house->transform().position();
    p.z *= 2.0f;
    house->transform().setPosition(p);
    view_->draw();
    const int roofFar = countRows(0.3f, 0.5f, roof);
    EXPECT_GT(roofFar, roofNear / 8);
    EXPECT_LT(roofFar, roofNear / 2);
}

TEST_F(PerspectiveViewTest, TheFlashCoversTheScreenAndFades) {
    auto white = [](SDL_Color c) { return c.r > 245 && c.g > 245 && c.b > 245; };
    find<myNukeScript>()->StartNukeRoutine();
    view_->draw();
    EXPECT_GT(countRows(0.1f, 0.9f, white), kW * kH * 0.8 * 0.95) << "white at the flash, controls included";
    frames(60 * 6);
    view_->draw();
    EXPECT_LT(countRows(0.1f, 0.9f, white), kW * kH * 0.8 * 0.1) << "clear again after 5 s";
}

}  // namespace
}  // namespace rd
