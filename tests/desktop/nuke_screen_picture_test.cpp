// The nuke screen drawn off-screen in perspective: sky above the horizon, ground below, the
// house where the camera looks, the white flash over everything, and the house smaller when it
// stands further away. Then the blast as a still picture shows it: the countdown from the press,
// the fireball's light about the blast point, the cloud rising, and a clear near view once each
// model's debris has come down.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/offscreen.h"
#include "nuke/myNukeScript.h"
#include "platform/destruction.h"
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
    /// Pixels of the box (parts of the picture) whose colour passes `pred`, as a part of it.
    template <class F>
    double share(float x0, float y0, float x1, float y1, F&& pred) const {
        int n = 0, all = 0;
        for (int y = static_cast<int>(y0 * kH); y < static_cast<int>(y1 * kH); ++y)
            for (int x = static_cast<int>(x0 * kW); x < static_cast<int>(x1 * kW); ++x, ++all)
                if (pred(view_->pixel(x, y))) ++n;
        return all > 0 ? static_cast<double>(n) / all : 0.0;
    }
    static double brightness(SDL_Color c) { return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0; }
    /// Runs to `seconds` of game time after `since`.
    void runTo(double since, double seconds) {
        while (engine().time().gameSeconds() + 1e-9 < since + seconds) frame();
    }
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

// The arming panel: its glowing red ring and the yellow count over it.
bool countdownRing(SDL_Color c) { return c.r > 220 && c.g < 140 && c.b < 110; }
bool countdownDigit(SDL_Color c) { return c.r > 240 && c.g > 190 && c.g < 235 && c.b > 100 && c.b < 170; }

TEST_F(PerspectiveViewTest, TheCountdownShowsFromThePressToTheBlastInSlowMotionToo) {
    // The house the blast is about to reach, as a player sees it: its box on the horizon.
    const auto houseBox = [&] {
        std::vector<SDL_Color> box;
        for (int y = static_cast<int>(0.4f * kH); y < static_cast<int>(0.55f * kH); ++y)
            for (int x = static_cast<int>(0.3f * kW); x < static_cast<int>(0.7f * kW); ++x)
                box.push_back(view_->pixel(x, y));
        return box;
    };
    for (const bool slow : {false, true}) {
        if (slow) find<myNukeScript>()->SetTimeScale();
        view_->draw();
        EXPECT_LT(share(0.2f, 0.12f, 0.8f, 0.45f, countdownRing), 0.001) << "no countdown before the press";
        const std::vector<SDL_Color> house = houseBox();
        const double pressed = engine().time().gameSeconds();
        find<myNukeScript>()->NukeButtonPressed();
        frames(2);
        view_->draw();
        const std::vector<SDL_Color> arming = houseBox();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < house.size(); ++i)
            kept += std::abs(house[i].r - arming[i].r) + std::abs(house[i].g - arming[i].g) +
                        std::abs(house[i].b - arming[i].b) < 12;
        EXPECT_GT(static_cast<double>(kept) / static_cast<double>(house.size()), 0.97)
            << "the countdown leaves the house in view, slow motion " << slow;
        EXPECT_GT(share(0.2f, 0.12f, 0.8f, 0.45f, countdownRing), 0.04) << "slow motion " << slow;
        EXPECT_GT(share(0.35f, 0.2f, 0.65f, 0.36f, countdownDigit), 0.05) << "the count, slow motion " << slow;
        runTo(pressed, 3.2);
        view_->draw();
        EXPECT_LT(share(0.2f, 0.12f, 0.8f, 0.45f, countdownRing), 0.001) << "gone at the blast";
        runTo(pressed, 31.0);
    }
}

TEST_F(PerspectiveViewTest, TheFireballLightsTheSkyAndGroundAboutTheBlastPoint) {
    // Warm and bright: the white flash alone is neither warm nor this bright over the sky.
    auto fiery = [](SDL_Color c) { return c.r > 235 && c.g > 150 && c.r > c.b + 50; };
    auto mean = [&](float x0, float y0, float x1, float y1) {
        double sum = 0.0;
        share(x0, y0, x1, y1, [&](SDL_Color c) { sum += brightness(c); return true; });
        return sum / ((x1 - x0) * kW * (y1 - y0) * kH);
    };
    const double groundBefore = mean(0.25f, 0.5f, 0.75f, 0.56f);
    const double skyBefore = mean(0.05f, 0.3f, 0.25f, 0.45f);
    EXPECT_LT(share(0.3f, 0.25f, 0.7f, 0.5f, fiery), 0.001);
    const double pressed = engine().time().gameSeconds();
    find<myNukeScript>()->NukeButtonPressed();
    runTo(pressed, 3.0 + 5.5);  // the white flash has faded
    view_->draw();
    EXPECT_GT(share(0.3f, 0.25f, 0.7f, 0.5f, fiery), 0.03) << "the fireball about the blast point";
    EXPECT_GT(mean(0.25f, 0.5f, 0.75f, 0.56f), groundBefore + 0.05) << "the ground below it lit";
    EXPECT_GT(mean(0.05f, 0.3f, 0.25f, 0.45f), skyBefore + 0.03) << "the sky beside it lit";
}

TEST_F(PerspectiveViewTest, TheCloudRises) {
    // The highest row above the horizon (the title left out) where the cloud is: not sky blue.
    auto top = [&] {
        for (int y = static_cast<int>(0.1f * kH); y < kH / 2; ++y) {
            int cloud = 0;
            for (int x = kW / 4; x < kW * 3 / 4; ++x)
                if (const SDL_Color c = view_->pixel(x, y); c.r + 10 >= c.b) ++cloud;
            if (cloud > 10) return y;
        }
        return kH / 2;
    };
    const double pressed = engine().time().gameSeconds();
    find<myNukeScript>()->NukeButtonPressed();
    runTo(pressed, 3.0 + 5.5);
    view_->draw();
    const int early = top();
    runTo(pressed, 3.0 + 18.0);
    view_->draw();
    const int later = top();
    EXPECT_LT(early, kH / 2 - 60) << "a cloud stands over the horizon";
    EXPECT_LT(later, early - 40) << "and has risen";
}

TEST_F(PerspectiveViewTest, NoModelsDebrisCoversTheNearViewOnceItHasComeDown) {
    for (int model = 0; model < 4; ++model) {
        auto* screen = find<myNukeScript>();
        ASSERT_EQ(screen->activePrefab, model);
        GameObject* live = model == 0 ? screen->prefabGO1 : model == 1 ? screen->prefabGO2
                           : model == 2 ? screen->prefabGO3 : screen->prefabGO4;
        ASSERT_NE(live, nullptr);
        const auto* whole = live->getComponent<Destructible>();
        ASSERT_NE(whole, nullptr);
        const Vec3 colours[] = {whole->color, whole->topColor};
        auto debris = [&](SDL_Color c) {
            for (const Vec3 d : colours)
                if (d.x >= 0.0f && std::abs(c.r - d.x * 255) < 22 && std::abs(c.g - d.y * 255) < 22 &&
                    std::abs(c.b - d.z * 255) < 22)
                    return true;
            return false;
        };
        const double pressed = engine().time().gameSeconds();
        screen->NukeButtonPressed();
        runTo(pressed, 24.0);  // broken at about 17 s, lying still since; cleared only at 28 s
        ASSERT_GT(DestructionManager::instance->debrisCount(), 0u) << "model " << model;
        view_->draw();
        // The ground below 0.56 of the height lies within about 25 m of the camera.
        EXPECT_LT(share(0.0f, 0.56f, 1.0f, 0.9f, debris), 0.005) << "model " << model << ": the near view";
        // Nothing else parked in front of the camera either (a wall of dust): sky beside the cloud
        // through the haze, ground below.
        EXPECT_GT((share(0.0f, 0.2f, 0.2f, 0.45f, sky) + share(0.8f, 0.2f, 1.0f, 0.45f, sky)) / 2, 0.35)
            << "model " << model;
        EXPECT_GT(share(0.0f, 0.56f, 1.0f, 0.82f, grass), 0.9) << "model " << model;
        runTo(pressed, 31.0);
    }
}

}  // namespace
}  // namespace rd
