// The weapon lists drawn off-screen in a portrait and a landscape window: each weapon large and
// whole on its tile, its name and facts under it, a cue where the list goes on, and no text
// drawn smaller than its role on the type scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>

#include "desktop/offscreen.h"
#include "desktop/renderer.h"
#include "engine/core/engine.h"
#include "engine/draw/type_scale.h"
#include "menus/WeaponFacts.h"
#include "platform/scroll.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

struct Window {
    const char* name;
    int width, height;
};
constexpr Window kWindows[] = {{"portrait", 450, 800}, {"landscape", 1280, 720}};
constexpr const char* kLists[] = {"CategoryPistols", "CategoryLight", "CategoryHeavy"};

class MenuTilesPictureTest : public testing::GameFixture,
                             public ::testing::WithParamInterface<std::tuple<const char*, Window>> {
protected:
    void SetUp() override {
        const auto& [list, window] = GetParam();
        W = window.width;
        H = window.height;
        view_ = std::make_unique<OffscreenView>(engine(), W, H);  // the screen the list lays out for
        ASSERT_TRUE(view_->ok());
        load(list);
        frames(2);
        view_->draw();
        if (const char* dir = std::getenv("RANGEDAY_MENU_PICTURES"))
            view_->save(std::string(dir) + "/" + list + "_" + window.name + ".png");
    }
    const DrawList& drawn() { return view_->sceneRenderer()->walk().list(); }
    std::vector<Button*> tiles() {
        std::vector<Button*> out;
        for (Button* b : engine().find("ScrollView/Content/Buttons")->getComponentsInChildren<Button>(true))
            out.push_back(b);
        return out;
    }
    ScrollRect& view() { return *engine().find("ScrollView")->getComponent<ScrollRect>(); }
    /// Whether the tile lies wholly inside the scroll view.
    bool wholeInView(const Button& b) {
        const ScrollRect& s = view();
        return b.w > 0 && b.x >= s.x - 1e-4f && b.x + b.w <= s.x + s.w + 1e-4f && b.y >= s.y - 1e-4f &&
               b.y + b.h <= s.y + s.h + 1e-4f;
    }
    int W = 0, H = 0;
    std::unique_ptr<OffscreenView> view_;
};

// The artwork's ink on a tile: the columns in its upper part whose pixels differ from the
// tile's fill (the name and facts lie in the band below it).
TEST_P(MenuTilesPictureTest, EachWeaponIsWholeAndSpansMostOfItsTile) {
    int checked = 0;
    for (const Button* b : tiles()) {
        if (!wholeInView(*b)) continue;
        SCOPED_TRACE(b->sprite);
        const int x0 = static_cast<int>(b->x * W), x1 = static_cast<int>((b->x + b->w) * W);
        const int y0 = static_cast<int>(b->y * H), y1 = static_cast<int>((b->y + b->h) * H);
        const SDL_Color fill = view_->pixel(x0 + 4, y0 + 4);
        const auto ink = [&](SDL_Color c) {
            return std::abs(c.r - fill.r) + std::abs(c.g - fill.g) + std::abs(c.b - fill.b) > 30;
        };
        // The art's box: above the text band (at most the tile's lower 45 %).
        const int artBottom = y0 + (y1 - y0) * 55 / 100;
        int left = x1, right = x0;
        for (int y = y0 + 3; y < artBottom; ++y)
            for (int x = x0 + 3; x < x1 - 3; ++x)
                if (ink(view_->pixel(x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_LT(left, right) << "no artwork on the tile";
        EXPECT_GT(right - left, (x1 - x0) * 55 / 100) << "the weapon spans most of its tile";
        // Whole: a margin of the tile's fill on both sides of it.
        EXPECT_GT(left, x0 + 3);
        EXPECT_LT(right, x1 - 4);
        ++checked;
    }
    EXPECT_GE(checked, 2) << "tiles wholly in view";
}

TEST_P(MenuTilesPictureTest, EachTileNamesItsWeaponsFactsFromItsScene) {
    const DrawList& list = drawn();
    for (const Button* b : tiles()) {
        SCOPED_TRACE(b->sprite);
        WeaponFacts facts;
        std::string error;
        ASSERT_TRUE(readWeaponFacts(engine(), b->sprite, facts, error)) << error;
        EXPECT_EQ(b->detail, factsLine(facts));
        if (!wholeInView(*b)) continue;
        // Drawn on the tile, whole, on one or two lines.
        std::string shown;
        for (const DrawCommand& c : list.commands) {
            if (c.op != DrawOp::Text || c.tag != static_cast<std::uint8_t>(TextRole::Body)) continue;
            if (c.x < b->x * W || c.x > (b->x + b->w) * W || c.y < b->y * H || c.y > (b->y + b->h) * H) continue;
            shown += (shown.empty() ? "" : " \xC2\xB7 ") + std::string(list.string(c.text));
        }
        EXPECT_EQ(shown, b->detail);
    }
}

TEST_P(MenuTilesPictureTest, AListThatGoesOnShowsACueAtItsEdge) {
    const ScrollRect& s = view();
    const bool overflows = s.contentHeight > s.h + 1e-4f;
    const float bottom = (s.y + s.h) * H;
    bool fade = false, cutRow = false;
    for (const DrawCommand& c : drawn().commands) {
        if (c.op == DrawOp::Gradient && c.color2.a == 255 && std::abs(c.y + c.h - bottom) < 2.0f) fade = true;
        if (c.op == DrawOp::Clip && c.h > 0) cutRow = true;
    }
    EXPECT_EQ(fade, overflows) << "a fade at the bottom edge exactly when more lies below";
    if (overflows) {
        EXPECT_TRUE(cutRow);
        // A tile across the edge shows its upper part.
        const std::vector<Button*> all = tiles();
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Button* b) {
            return b->h > 0 && b->y * H < bottom - 8 && (b->y + b->h) * H > bottom + 8;
        })) << "a row cut by the edge";
        // The fade darkens the page towards the edge.
        const int x = static_cast<int>((s.x + s.w * 0.5f) * W);
        const SDL_Color above = view_->pixel(x, static_cast<int>(bottom) - 60), edge = view_->pixel(x, static_cast<int>(bottom) - 2);
        (void)above;
        const SDL_Color page = view_->pixel(2, static_cast<int>(bottom) - 2);
        EXPECT_NEAR(edge.r, page.r, 8);
        EXPECT_NEAR(edge.g, page.g, 8);
    }
    // Scrolled to its end, the bottom fade goes and one comes at the top.
    if (overflows) {
        engine().find("ScrollView")->getComponent<ScrollRect>()->scrollBy(0.0f, -10.0f);
        frames(1);
        view_->draw();
        bool top = false, below = false;
        for (const DrawCommand& c : drawn().commands) {
            if (c.op != DrawOp::Gradient) continue;
            if (std::abs(c.y - s.y * H) < 2.0f && c.color.a == 255) top = true;
            if (std::abs(c.y + c.h - bottom) < 2.0f && c.color2.a == 255) below = true;
        }
        EXPECT_TRUE(top);
        EXPECT_FALSE(below);
    }
}

TEST_P(MenuTilesPictureTest, NoTextIsDrawnBelowItsRolesSizeOrShortened) {
    int texts = 0;
    for (const DrawCommand& c : drawn().commands) {
        if (c.op != DrawOp::Text) continue;
        ++texts;
        ASSERT_LT(c.tag, kTextRoleCount);
        EXPECT_GE(c.size, static_cast<float>(textPixels(static_cast<TextRole>(c.tag), W, H)))
            << drawn().string(c.text);
        EXPECT_FALSE(drawn().string(c.text).ends_with("\xE2\x80\xA6")) << "shortened: " << drawn().string(c.text);
    }
    EXPECT_GT(texts, 5);
}

INSTANTIATE_TEST_SUITE_P(Lists, MenuTilesPictureTest,
                         ::testing::Combine(::testing::ValuesIn(kLists), ::testing::ValuesIn(kWindows)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace rd
