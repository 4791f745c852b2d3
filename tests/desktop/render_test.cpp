// The AK47 screen drawn off-screen after a burst: what a player must see is where the scene
// puts it. No display and no sound device are involved.
#include <gtest/gtest.h>

#include <set>

#include "desktop/offscreen.h"
#include "desktop/renderer.h"
#include "desktop/seven_segment.h"
#include "platform/segment_display.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

class RenderTest : public testing::GameFixture {
protected:
    void SetUp() override {
        load("AK47");
        frames(10);
        fireDown();
        frames(40);  // a few shots: count below 30, shells in the air
        view_ = std::make_unique<OffscreenView>(engine(), kW, kH);
        ASSERT_TRUE(view_->ok());
        view_->draw();
    }

    bool isRed(SDL_Color c) const { return c.r > 200 && c.g < 90 && c.b < 90; }
    bool isWhite(SDL_Color c) const { return c.r > 230 && c.g > 230 && c.b > 230; }

    /// Counts pixels in a rectangle given in parts of the screen.
    template <class F>
    int countIn(float x, float y, float w, float h, F&& pred) const {
        int n = 0;
        for (int py = static_cast<int>(y * kH); py < static_cast<int>((y + h) * kH); ++py)
            for (int px = static_cast<int>(x * kW); px < static_cast<int>((x + w) * kW); ++px)
                if (pred(view_->pixel(px, py))) ++n;
        return n;
    }

    static constexpr int kW = 450;
    static constexpr int kH = 800;
    std::unique_ptr<OffscreenView> view_;
};

TEST_F(RenderTest, SegmentDisplayShowsTheCountWhereTheSceneDrawsIt) {
    auto* display = engine().find("AmmoDisplay")->getComponent<SegmentDisplay>();
    const std::string shown = display->shown();
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_NE(display->text(), "30") << "the burst should have fired";
    // Each digit cell lights exactly its segments: sample the middle of each segment.
    const float cell = display->w / 3.0f;
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t lit = segmentsFor(shown[static_cast<std::size_t>(i)]);
        for (int s = 0; s < 7; ++s) {
            const SegmentRect r = segmentRect(s);
            const int px = static_cast<int>((display->x + cell * static_cast<float>(i) + (r.x + r.w / 2) * cell) * kW);
            const int py = static_cast<int>((display->y + (r.y + r.h / 2) * display->h) * kH);
            EXPECT_EQ(isRed(view_->pixel(px, py)), ((lit >> s) & 1) != 0)
                << "digit " << i << " ('" << shown[static_cast<std::size_t>(i)] << "') segment " << s;
        }
    }
}

TEST_F(RenderTest, TogglesAreFramedWhereTheSceneHasThem) {
    for (const char* name : {"InfiniteAmmoToggle", "SlowMoToggle"}) {
        auto* t = engine().find(name)->getComponent<Toggle>();
        // The white frame runs along the top edge of the control.
        const int white = countIn(t->x, t->y, t->w, 2.0f / kH, [&](SDL_Color c) { return isWhite(c); });
        EXPECT_GT(white, static_cast<int>(t->w * kW * 0.8f)) << name;
    }
}

TEST_F(RenderTest, PictureIsNotBlankAndShowsTheWeapon) {
    std::set<std::uint32_t> colours;
    for (int y = 0; y < kH; y += 4)
        for (int x = 0; x < kW; x += 4) {
            const SDL_Color c = view_->pixel(x, y);
            colours.insert(static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b);
        }
    EXPECT_GT(colours.size(), 8u);
    // The wooden stock and handguard of the rifle, across the middle band of the screen.
    const int wood = countIn(0.0f, 0.35f, 1.0f, 0.3f, [](SDL_Color c) { return c.r > 100 && c.r < 140 && c.g > 55 && c.g < 80 && c.b < 45; });
    EXPECT_GT(wood, 500);
}

TEST(Triangulate, ConcaveOutlineIsFullyCovered) {
    // An L shape: ear clipping must give n - 2 triangles whatever the winding.
    std::vector<SDL_FPoint> l{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    EXPECT_EQ(SceneRenderer::triangulate(l).size(), 3u * 4u);
    std::reverse(l.begin(), l.end());
    EXPECT_EQ(SceneRenderer::triangulate(l).size(), 3u * 4u);
}

}  // namespace
}  // namespace rd
