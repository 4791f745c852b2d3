// The weapon screens drawn off-screen: what a player must see is where the scene puts it. The
// AK47 after a burst for the read-out and the controls; every weapon, idle and firing, for the
// weapon itself and the effect the game switches on. No display and no sound device are involved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <utility>

#include "desktop/ad_overlay.h"
#include "desktop/offscreen.h"
#include "engine/core/engine.h"
#include "desktop/renderer.h"
#include "engine/draw/seven_segment.h"
#include "platform/ads.h"
#include "platform/particles.h"
#include "platform/segment_display.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

/// A game with an off-screen picture of it.
class PictureTest : public testing::GameFixture {
protected:
    void draw() {
        if (!view_) view_ = std::make_unique<OffscreenView>(engine(), kW, kH);
        ASSERT_TRUE(view_->ok());
        view_->draw();
    }

    /// Counts pixels in a rectangle given in parts of the screen.
    template <class F>
    int countIn(float x, float y, float w, float h, F&& pred) const {
        int n = 0;
        for (int py = static_cast<int>(y * kH); py < static_cast<int>((y + h) * kH); ++py)
            for (int px = static_cast<int>(x * kW); px < static_cast<int>((x + w) * kW); ++px)
                if (pred(view_->pixel(px, py))) ++n;
        return n;
    }

    /// The height of the white glyphs in a rectangle given in pixels: from the first row with a
    /// white pixel to the last.
    int glyphHeightIn(float left, float top, float right, float bottom) const {
        int first = -1, last = -1;
        for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y)
            for (int x = static_cast<int>(left); x < static_cast<int>(right); ++x) {
                const SDL_Color px = view_->pixel(x, y);
                if (px.r > 230 && px.g > 230 && px.b > 230) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
            }
        return first < 0 ? 0 : last - first + 1;
    }

    static constexpr int kW = 450;
    static constexpr int kH = 800;
    std::unique_ptr<OffscreenView> view_;
};

class RenderTest : public PictureTest {
protected:
    void SetUp() override {
        load("AK47");
        frames(10);
        fireDown();
        frames(40);  // a few shots: count below 30, shells in the air
        ASSERT_NO_FATAL_FAILURE(draw());
    }

    bool isRed(SDL_Color c) const { return c.r > 200 && c.g < 90 && c.b < 90; }
    bool isWhite(SDL_Color c) const { return c.r > 230 && c.g > 230 && c.b > 230; }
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

// How a player fires each weapon screen, the object the game shows when it does, what the
// reload takes out of its seat and how a player asks for a reload.
struct WeaponShot {
    const char* scene;
    bool tap;  // pistols fire a shot per tap; the others while the finger is held
    const char* effect;
    const char* reloaded;      // the part a reload moves out and back
    const char* reloadButton;  // pressed to reload; empty: a shake asks for it
};

void PrintTo(const WeaponShot& shot, std::ostream* os) { *os << shot.scene; }

const WeaponShot kWeaponShots[] = {
    {"AK47", false, "MuzzleFlash", "Magazine", ""},
    {"SMG", false, "MuzzleFlash", "Magazine", ""},
    {"Minigun", false, "MuzzleFlash", "FeedChute", ""},  // once the barrels have spun up
    {"9MMwArms", true, "MuzzleFlash", "Magazine", ""},
    {"ClassicPistol", true, "Muzzle8", "Magazine", "ReloadButton"},  // the first shot's flash, after the opening reload
    {"Thumper", false, "MuzzleFlash", "LoadedRocket", ""},
    {"Flamethrower", false, "MuzzleGlow", "FuelTank", ""},
    // The light weapons on the rifle component.
    {"CQ16", false, "MuzzleFlash", "Magazine", ""},
    {"PDR", false, "MuzzleFlash", "Magazine", ""},
    {"Sniper", false, "MuzzleFlash", "Magazine", ""},
    {"SCRifle", false, "MuzzleFlash", "Magazine", ""},
    {"M64C", false, "MuzzleFlash", "Magazine", ""},
    {"Carbine", false, "MuzzleFlash", "Magazine", ""},
    {"Commando", false, "MuzzleFlash", "Magazine", ""},
    // The pistols and heavy weapons of the lists.
    {"Revolver", true, "MuzzleFlash", "Cylinder", ""},  // swung out on its crane
    {"40Cal", true, "MuzzleFlash", "Magazine", ""},
    {"pistolMark23", true, "MuzzleFlash", "Magazine", ""},
    {"HMG", false, "MuzzleFlash", "AmmoBox", ""},
    {"ShotGun", false, "MuzzleFlash", "LoadShell", ""},  // thumbed into the loading port
    {"12GaugeSG", false, "MuzzleFlash", "LoadShell", ""},
};

class WeaponPictureTest : public PictureTest, public ::testing::WithParamInterface<WeaponShot> {
protected:
    /// The band of the screen height that the scene's controls and read-outs leave to the world.
    std::pair<float, float> freeBand() {
        float top = 0.0f, bottom = 1.0f;
        auto leave = [&](float y, float h) {
            if (y + h / 2 < 0.5f) top = std::max(top, y + h);
            else bottom = std::min(bottom, y);
        };
        for (const auto& o : engine().activeScene()->objects()) {
            if (!o->activeInHierarchy()) continue;
            if (auto* c = o->getComponent<UiControl>()) leave(c->y, c->h);
            if (auto* d = o->getComponent<SegmentDisplay>()) leave(d->y, d->h);
        }
        return {top, bottom};
    }

    int inBand(const std::function<bool(SDL_Color)>& pred) {
        const auto [top, bottom] = freeBand();
        return countIn(0.0f, top, 1.0f, bottom - top, pred);
    }
    /// Pixels in the free band that the weapon's own artwork changes: the picture drawn again
    /// with the weapon's parts left out (its effects stay) differs there.
    int weaponPixels(GameObject& weapon, GameObject& effect) {
        std::vector<SDL_Color> with(static_cast<std::size_t>(kW * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) with[static_cast<std::size_t>(y * kW + x)] = view_->pixel(x, y);
        std::vector<Sprite*> parts;
        for (Sprite* s : weapon.getComponentsInChildren<Sprite>())
            if (!isBelow(s->gameObject(), effect)) parts.push_back(s);
        std::vector<std::pair<Shape*, float>> shapes;
        for (Shape* s : weapon.getComponentsInChildren<Shape>())
            if (!isBelow(s->gameObject(), effect)) shapes.emplace_back(s, s->alpha);
        for (Sprite* s : parts) s->hidden = true;
        for (auto& [s, alpha] : shapes) s->alpha = 0.0f;
        view_->draw();
        const auto [top, bottom] = freeBand();
        int n = 0;
        for (int y = static_cast<int>(top * kH); y < static_cast<int>(bottom * kH); ++y)
            for (int x = 0; x < kW; ++x) {
                const SDL_Color a = with[static_cast<std::size_t>(y * kW + x)], b = view_->pixel(x, y);
                if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24) ++n;
            }
        for (Sprite* s : parts) s->hidden = false;
        for (auto& [s, alpha] : shapes) s->alpha = alpha;
        view_->draw();
        return n;
    }
    /// Where the artwork of `parts` lies in the picture: the pixels that change when they are
    /// left out. Draws the picture again as it was before returning.
    std::vector<bool> maskOf(const std::vector<Sprite*>& parts) {
        view_->draw();
        std::vector<SDL_Color> with(static_cast<std::size_t>(kW * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) with[static_cast<std::size_t>(y * kW + x)] = view_->pixel(x, y);
        for (Sprite* s : parts) s->hidden = true;
        view_->draw();
        std::vector<bool> mask(with.size());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const SDL_Color a = with[static_cast<std::size_t>(y * kW + x)], b = view_->pixel(x, y);
                mask[static_cast<std::size_t>(y * kW + x)] = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
            }
        for (Sprite* s : parts) s->hidden = false;
        view_->draw();
        return mask;
    }
    std::vector<Sprite*> weaponParts(GameObject& weapon, GameObject& effect) {
        std::vector<Sprite*> parts;
        for (Sprite* s : weapon.getComponentsInChildren<Sprite>())
            if (!isBelow(s->gameObject(), effect)) parts.push_back(s);
        return parts;
    }
    /// The muzzle end of a weapon's mask: its rightmost column and the middle of what it
    /// covers in the last few columns.
    static SDL_FPoint muzzleEnd(const std::vector<bool>& mask) {
        int right = -1;
        for (int x = kW - 1; x >= 0 && right < 0; --x)
            for (int y = 0; y < kH && right < 0; ++y)
                if (mask[static_cast<std::size_t>(y * kW + x)]) right = x;
        float sum = 0.0f;
        int n = 0;
        for (int x = std::max(0, right - 8); x <= right; ++x)
            for (int y = 0; y < kH; ++y)
                if (mask[static_cast<std::size_t>(y * kW + x)]) {
                    sum += static_cast<float>(y);
                    ++n;
                }
        return {static_cast<float>(right), n ? sum / static_cast<float>(n) : 0.0f};
    }
    static SDL_FPoint centroid(const std::vector<bool>& mask) {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (mask[static_cast<std::size_t>(y * kW + x)]) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        return n ? SDL_FPoint{static_cast<float>(sx / n), static_cast<float>(sy / n)} : SDL_FPoint{-1000, -1000};
    }
    static float distance(SDL_FPoint a, SDL_FPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

    static bool isBelow(const GameObject& o, const GameObject& ancestor) {
        for (const GameObject* p = &o; p; p = p->parent())
            if (p == &ancestor) return true;
        return false;
    }
    /// Flashes, flames and exhausts all have a bright, warm core; no weapon part is that bright.
    int hotPixels() {
        return inBand([](SDL_Color c) { return c.r >= 235 && c.g >= 120 && c.b <= 200; });
    }
    std::size_t colours() const {
        std::set<std::uint32_t> seen;
        for (int y = 0; y < kH; y += 4)
            for (int x = 0; x < kW; x += 4) {
                const SDL_Color c = view_->pixel(x, y);
                seen.insert(static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b);
            }
        return seen.size();
    }
};

TEST_P(WeaponPictureTest, ShowsTheWeaponBetweenTheControlsAndWhatFiringSwitchesOn) {
    const WeaponShot& shot = GetParam();
    load(shot.scene);
    frames(10);
    GameObject* weapon = engine().findWithTag("Player");
    ASSERT_NE(weapon, nullptr);
    ASSERT_FALSE(weapon->getComponentsInChildren<Sprite>().empty() && weapon->getComponentsInChildren<Shape>().empty())
        << "the weapon draws nothing of its own";
    GameObject* effect = engine().find(shot.effect);
    ASSERT_NE(effect, nullptr);
    ASSERT_FALSE(effect->activeSelf());
    const auto [top, bottom] = freeBand();
    ASSERT_LT(top + 0.3f, bottom) << "the controls leave no room for the weapon";

    ASSERT_NO_FATAL_FAILURE(draw());
    EXPECT_GT(weaponPixels(*weapon, *effect), 5000) << "idle";
    const int idleHot = hotPixels();
    const SDL_FPoint idleMuzzle = muzzleEnd(maskOf(weaponParts(*weapon, *effect)));

    if (!shot.tap) fireDown();
    for (int i = 0; i < 300 && !effect->activeSelf(); ++i) {
        if (shot.tap) tap();
        frame();
    }
    ASSERT_TRUE(effect->activeSelf()) << "the weapon never fired";
    ASSERT_NO_FATAL_FAILURE(draw());
    EXPECT_GT(colours(), 8u);
    EXPECT_GT(weaponPixels(*weapon, *effect), 5000) << "firing";
    // A streak is enough: the rifle's flash is a single star, which the random turn about the
    // barrel can show nearly edge-on. A flash with no shape, out of view or under the controls
    // leaves nothing.
    EXPECT_GT(hotPixels() - idleHot, 20) << shot.effect << " is not seen";

    // The kick: within the next frames of the shot the muzzle end stands clear of where it
    // rests, by a movement a player sees (1 % of the picture's height).
    float kick = 0.0f;
    for (int i = 0; i < 8; ++i) {
        kick = std::max(kick, distance(idleMuzzle, muzzleEnd(maskOf(weaponParts(*weapon, *effect)))));
        frame();
    }
    EXPECT_GE(kick, 0.01f * kH) << "the weapon does not kick";
}

TEST_P(WeaponPictureTest, ReloadTakesItsPartOutOfItsSeat) {
    const WeaponShot& shot = GetParam();
    load(shot.scene);
    frames(10);
    GameObject* weapon = engine().findWithTag("Player");
    ASSERT_NE(weapon, nullptr);
    GameObject* part = engine().find(shot.reloaded);
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(isBelow(*part, *weapon));
    const std::vector<Sprite*> parts = part->getComponentsInChildren<Sprite>(true);
    ASSERT_FALSE(parts.empty());
    // A reload needs rounds spent first.
    ASSERT_NO_FATAL_FAILURE(draw());
    const SDL_FPoint seat = centroid(maskOf(parts));
    if (shot.tap) {
        for (int i = 0; i < 3; ++i) {
            tap();
            frames(20);
        }
    } else {
        fireDown();
        frames(std::string(shot.scene) == "Minigun" ? 150 : 20);  // the barrels spin up first
        fireUp();
        frames(60);
    }
    if (*shot.reloadButton) press(shot.reloadButton);
    else shake(3.2f);
    float away = 0.0f;
    for (int i = 0; i < 200 && away < 0.05f * kH; i += 5) {
        frames(5);
        if (!part->activeInHierarchy()) continue;
        away = std::max(away, distance(seat, centroid(maskOf(parts))));
    }
    EXPECT_GE(away, 0.05f * kH) << shot.reloaded << " stays in its seat";
}

// The screens whose weapon is drawn held in a hand.
constexpr std::string_view kHeldWeapons[] = {"9MMwArms", "ClassicPistol", "pistolMark23", "40Cal", "Revolver"};

bool isSkin(SDL_Color c) {
    // Warm and moderately saturated, its hue between red and orange: wood is more saturated,
    // tan polymer more yellow.
    return c.r >= 120 && c.g > c.b && (c.r - c.b) * 100 >= c.r * 18 && (c.r - c.b) * 100 <= c.r * 58 &&
           (c.g - c.b) * 100 <= (c.r - c.b) * 58 && (c.g - c.b) * 100 >= (c.r - c.b) * 20;
}
int brightness(SDL_Color c) { return (c.r * 30 + c.g * 59 + c.b * 11) / 100; }

// The light of a product render on every weapon, measured over the weapon's inner pixels (those
// whose neighbours are the weapon's too: the antialiased rim blends with whatever lies behind):
// many colours; brightness that changes by small steps along rows and down columns, as where
// light falls across a surface (flat fills, and fills shaded in bands only one way, change in
// neither or one); highlights and shade far apart. A shadow lies under the weapon, and the
// pistols are held in a hand that wraps the grip.
TEST_P(WeaponPictureTest, ArtworkIsShadedAndHeldAsAPlayerSeesIt) {
    const WeaponShot& shot = GetParam();
    load(shot.scene);
    frames(10);
    GameObject* weapon = engine().findWithTag("Player");
    ASSERT_NE(weapon, nullptr);
    GameObject* effect = engine().find(shot.effect);
    ASSERT_NE(effect, nullptr);
    GameObject* shadow = engine().find("Shadow");
    ASSERT_NE(shadow, nullptr) << "no contact shadow";
    ASSERT_TRUE(isBelow(*shadow, *weapon));
    std::vector<Sprite*> parts;
    for (Sprite* s : weaponParts(*weapon, *effect))
        if (!isBelow(s->gameObject(), *shadow)) parts.push_back(s);
    ASSERT_NO_FATAL_FAILURE(draw());
    const std::vector<bool> mask = maskOf(parts);
    const auto in = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kW && y < kH && mask[static_cast<std::size_t>(y * kW + x)];
    };
    const auto inner = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (!in(x + dx, y + dy)) return false;
        return true;
    };
    std::set<std::uint32_t> seen;  // the colours
    std::vector<int> levels;
    constexpr int kSpan = 3;  // pixels apart: a gentle slope of light shows over a few of them
    int rowPairs = 0, rowSmooth = 0, columnPairs = 0, columnSmooth = 0;
    int skin = 0, skinOnMetal = 0;  // skin pixels, and those beside the gun's dark metal or polymer
    const auto smooth = [](SDL_Color a, SDL_Color b) {
        const int d = std::abs(brightness(a) - brightness(b));
        return d >= 1 && d <= 16;
    };
    const auto darkMetal = [](SDL_Color c) {
        return brightness(c) < 90 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 40;
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!inner(x, y)) continue;
            const SDL_Color c = view_->pixel(x, y);
            seen.insert(static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b);
            levels.push_back(brightness(c));
            if (inner(x + kSpan, y)) {
                ++rowPairs;
                rowSmooth += smooth(c, view_->pixel(x + kSpan, y));
            }
            if (inner(x, y + kSpan)) {
                ++columnPairs;
                columnSmooth += smooth(c, view_->pixel(x, y + kSpan));
            }
            if (!isSkin(c)) continue;
            ++skin;
            bool beside = false;
            for (int dy = -2; dy <= 2 && !beside; ++dy)
                for (int dx = -2; dx <= 2 && !beside; ++dx)
                    beside = in(x + dx, y + dy) && darkMetal(view_->pixel(x + dx, y + dy));
            skinOnMetal += beside;
        }
    ASSERT_GT(levels.size(), 2000u) << "the weapon is hardly seen";
    std::sort(levels.begin(), levels.end());
    EXPECT_GE(seen.size(), 1200u) << "flat fills";
    EXPECT_GE(static_cast<float>(rowSmooth) / static_cast<float>(std::max(1, rowPairs)), 0.4f)
        << "no light falls along the weapon";
    EXPECT_GE(static_cast<float>(columnSmooth) / static_cast<float>(std::max(1, columnPairs)), 0.35f)
        << "no light falls across the weapon";
    EXPECT_GE(levels[levels.size() * 98 / 100] - levels[levels.size() * 2 / 100], 120)
        << "no highlights and no shade (darkest 2 % to brightest 2 %)";

    // The shadow lies on the floor under the weapon.
    const std::vector<bool> under = maskOf(shadow->getComponentsInChildren<Sprite>());
    const SDL_FPoint shadowMiddle = centroid(under), weaponMiddle = centroid(mask);
    EXPECT_GT(std::count(under.begin(), under.end(), true), 500) << "the shadow is not seen";
    EXPECT_GT(shadowMiddle.y, weaponMiddle.y) << "the shadow is not under the weapon";

    if (std::find(std::begin(kHeldWeapons), std::end(kHeldWeapons), shot.scene) == std::end(kHeldWeapons)) return;
    EXPECT_GE(skin, 2000) << "no hand holds the weapon";
    EXPECT_GE(skinOnMetal, 150) << "the hand does not touch the weapon";
}

INSTANTIATE_TEST_SUITE_P(WeaponScreens, WeaponPictureTest, ::testing::ValuesIn(kWeaponShots),
                         [](const ::testing::TestParamInfo<WeaponShot>& info) {
                             return std::string(info.param.scene);
                         });

TEST(Triangulate, ConcaveOutlineIsFullyCovered) {
    // An L shape: ear clipping must give n - 2 triangles whatever the winding.
    std::vector<SDL_FPoint> l{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    EXPECT_EQ(SceneRenderer::triangulate(l).size(), 3u * 4u);
    std::reverse(l.begin(), l.end());
    EXPECT_EQ(SceneRenderer::triangulate(l).size(), 3u * 4u);
}

// An outline is triangulated once per shape: moved, it keeps its triangles; another shape, or
// the same drawn bigger, is triangulated anew.
TEST(Triangulate, AnOutlineIsTriangulatedOncePerShapeAndSize) {
    EngineOptions o;
    o.contentDir = RANGEDAY_CONTENT_DIR;
    Engine engine(o);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
        SceneRenderer scene(renderer, engine);
        auto picture = [&](float dx, float size, bool notch) {
            DrawList list;
            list.clear(64, 64);
            std::vector<DrawPoint> l{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
            if (notch) l[3] = {1.5f, 1.0f};
            DrawCommand& c = list.add(DrawOp::Polygon);
            c.first = 0;
            c.count = static_cast<std::uint32_t>(l.size());
            c.color = {255, 255, 255, 255};
            for (DrawPoint p : l) list.points.push_back({dx + p.x * size, 3.0f + p.y * size});
            scene.execute(list);
        };
        for (int frame = 0; frame < 5; ++frame) picture(1.0f + 0.37f * static_cast<float>(frame), 10.0f, false);
        EXPECT_EQ(scene.triangulated(), 1) << "moved, not changed";
        picture(1.0f, 12.0f, false);
        EXPECT_EQ(scene.triangulated(), 2) << "bigger";
        picture(1.0f, 10.0f, true);
        picture(5.0f, 10.0f, true);
        EXPECT_EQ(scene.triangulated(), 3) << "another shape, then moved";
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

// A weapon's button on the lists shows that weapon's artwork above its name; a button of
// anything else (Back) is its name alone.
TEST_F(PictureTest, WeaponButtonsShowTheirWeaponsArtwork) {
    load("CategoryLight");
    frames(2);
    ASSERT_NO_FATAL_FAILURE(draw());
    auto* button = engine().find("ScrollView/Content/Buttons/CQ16Button");
    ASSERT_NE(button, nullptr);
    const auto* b = button->getComponent<Button>();
    ASSERT_NE(b, nullptr);
    // Artwork is dark metal and polymer, unlike the button's flat fill and its white name.
    const SDL_Color fill = view_->pixel(static_cast<int>((b->x + 0.01f) * kW), static_cast<int>((b->y + 0.01f) * kH));
    auto differs = [&](SDL_Color c) {
        return std::abs(c.r - fill.r) + std::abs(c.g - fill.g) + std::abs(c.b - fill.b) > 40 &&
               !(c.r > 230 && c.g > 230 && c.b > 230);
    };
    const int art = countIn(b->x + b->w * 0.1f, b->y + b->h * 0.08f, b->w * 0.8f, b->h * 0.55f, differs);
    EXPECT_GT(art, 500) << "the weapon's picture in the upper part of its button";
    auto* back = engine().find("BackButton");
    ASSERT_NE(back, nullptr);
    const auto* bb = back->getComponent<Button>();
    ASSERT_NE(bb, nullptr);
    EXPECT_LT(countIn(bb->x + bb->w * 0.05f, bb->y + bb->h * 0.1f, bb->w * 0.15f, bb->h * 0.3f, differs), 20)
        << "no picture on a button that is not a weapon's";
}

// A control's scale (the punch of a pressed button) grows it about its centre on screen.
TEST_F(PictureTest, TheAdCardCoversTheGameInAWindowsPictureOnly) {
    load("Categories_b");
    frames(5);
    auto ad = engine().ads().makeLoadedInterstitial("AndroidAdmobFSID");
    ad->Show();
    ASSERT_NE(engine().ads().interstitialOnScreen(), nullptr);
    auto brightness = [](SDL_Color c) { return c.r + c.g + c.b; };
    draw();
    const SDL_Color game = view_->pixel(kW / 2, kH * 9 / 10);
    EXPECT_LT(view_->pixel(kW / 5, kH * 3 / 10).b, 180) << "no card in the headless picture";
    view_->sceneRenderer()->walk().drawsAdCard = true;
    draw();
    const SDL_Color card = view_->pixel(kW / 5, kH * 3 / 10);
    EXPECT_GT(card.r, 200);
    EXPECT_GT(card.b, 180);
    EXPECT_LT(brightness(view_->pixel(kW / 2, kH * 9 / 10)), brightness(game) / 5 + 3) << "the game is dimmed out";
    const SDL_FRect x = AdOverlay::closeBox();
    const SDL_Color box = view_->pixel(static_cast<int>((x.x + x.w * 0.1f) * kW), static_cast<int>((x.y + x.h * 0.5f) * kH));
    EXPECT_EQ(box.r, 60) << "the close box";
}

TEST_F(PictureTest, AScaledButtonGrowsAboutItsCentre) {
    load("CategoryLight");
    frames(2);
    auto* back = engine().find("BackButton");
    ASSERT_NE(back, nullptr);
    const auto* b = back->getComponent<Button>();
    ASSERT_NE(b, nullptr);
    auto lit = [](SDL_Color c) { return c.r + c.g + c.b > 150; };  // the button, not the dark page
    // A strip just left of the button's own rectangle, where only a grown button reaches.
    const float stripX = b->x - b->w * 0.08f, stripW = b->w * 0.05f;
    ASSERT_NO_FATAL_FAILURE(draw());
    const int before = countIn(stripX, b->y + b->h * 0.3f, stripW, b->h * 0.4f, lit);
    back->transform().setLocalScale({1.3f, 1.3f, 1.0f});
    ASSERT_NO_FATAL_FAILURE(draw());
    const int after = countIn(stripX, b->y + b->h * 0.3f, stripW, b->h * 0.4f, lit);
    EXPECT_EQ(before, 0);
    EXPECT_GT(after, 10) << "the button grew past its own rectangle";
}

// Every label is drawn at its role's size on the type scale, however long it is and however big
// its control: a wide one is shortened, not shrunk. A short and a long label of each role, and
// a button twice as tall, all come out at one height per role.
TEST_F(PictureTest, LabelsOfOneRoleShowOneSizeAndAWideOneIsShortenedNotShrunk) {
    const std::string wide = "MMMMMMMMMMMMMMMM";
    const auto control = [](const std::string& name, const std::string& type, const std::string& text,
                            float x, float y, float h) {
        nlohmann::json c = {{"type", type}, {type == "TextLabel" ? "text" : "label", text},
                            {"x", x},       {"y", y},
                            {"w", 0.35f},   {"h", h}};
        return nlohmann::json{{"name", name}, {"components", nlohmann::json::array({c})}};
    };
    struct Pair {
        const char* type;
        float y, h;
    };
    const Pair pairs[] = {{"Button", 0.03f, 0.08f}, {"Toggle", 0.15f, 0.08f}, {"TextLabel", 0.27f, 0.05f}};
    nlohmann::json objects = nlohmann::json::array();
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        const Pair& p = pairs[i];
        const std::string n = std::to_string(i);
        objects.push_back(control("Wide" + n, p.type, wide, 0.08f, p.y, p.h));
        objects.push_back(control("Short" + n, p.type, "MM", 0.57f, p.y, p.h));
    }
    objects.push_back(control("Tall", "Button", "MM", 0.57f, 0.62f, 0.16f));  // a button twice as tall
    ASSERT_NO_FATAL_FAILURE(loadText("Labels", nlohmann::json{{"objects", objects}}.dump()));
    frames(1);

    // The height of the white glyphs in the part of a control where its label goes.
    const auto glyphHeight = [this](const std::string& name) {
        const auto* c = engine().find(name)->getComponent<UiControl>();
        float left = c->x * kW + 4, top = c->y * kH + 4, bottom = (c->y + c->h) * kH - 4;
        if (dynamic_cast<const Toggle*>(c)) left += c->h * kH;  // past the check box and its frame
        return glyphHeightIn(left, top, (c->x + c->w) * kW - 4, bottom);
    };
    ASSERT_NO_FATAL_FAILURE(draw());
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        const std::string n = std::to_string(i);
        SCOPED_TRACE(pairs[i].type);
        const int shortOne = glyphHeight("Short" + n);
        EXPECT_GT(shortOne, 8) << "the label is drawn";
        EXPECT_NEAR(glyphHeight("Wide" + n), shortOne, 1) << "the wide label keeps its role's size";
    }
    EXPECT_NEAR(glyphHeight("Tall"), glyphHeight("Short0"), 1) << "a bigger button, the same size";
    const DrawList& drawn = view_->sceneRenderer()->walk().list();
    int shortened = 0;
    for (const DrawCommand& c : drawn.commands)
        if (c.op == DrawOp::Text && drawn.string(c.text).ends_with("\xE2\x80\xA6")) ++shortened;
    EXPECT_EQ(shortened, 3) << "each wide label ends in an ellipsis";
}

}  // namespace
}  // namespace rd

namespace rd {
namespace {

using ParticlePictureTest = PictureTest;

TEST_F(ParticlePictureTest, ParticlesAreSoftDiscsThatLightUpOrCover) {
    loadText("Puffs", R"({ "objects": [
      { "name": "Camera", "components": [ { "type": "Camera", "size": 1, "background": [0, 0, 0] } ] },
      { "name": "Fire", "position": [0, 0.5, 0], "components": [ { "type": "ParticleSystem", "emissionRate": 0,
        "lifetime": 1, "startSpeed": 0, "startSize": 0.4, "color": [1, 0.5, 0.1] } ] },
      { "name": "Smoke", "position": [0, -0.5, 0], "components": [ { "type": "ParticleSystem", "emissionRate": 0,
        "lifetime": 1, "startSpeed": 0, "startSize": 0.4, "color": [0.6, 0.6, 0.6] } ] } ] })");
    frame();
    for (const char* n : {"Fire", "Smoke"}) engine().find(n)->getComponent<ParticleSystem>()->emit(1);
    frames(9);  // smoke thickens over its first moments
    ASSERT_NO_FATAL_FAILURE(draw());
    // 450 px across a view 2 units high: 225 px per unit, a particle 90 px wide and growing.
    const int cx = kW / 2, fireY = kH / 2 - 112, smokeY = kH / 2 + 112;
    const SDL_Color fireMid = view_->pixel(cx, fireY), smokeMid = view_->pixel(cx, smokeY);
    EXPECT_GT(fireMid.r, 120) << "a flame lights up its middle";
    EXPECT_GT(fireMid.r, fireMid.b + 60) << "in its own warm colour";
    EXPECT_GT(smokeMid.r, 20);
    EXPECT_NEAR(smokeMid.r, smokeMid.b, 6) << "smoke keeps its grey";
    for (int y : {fireY, smokeY}) {
        const SDL_Color corner = view_->pixel(cx + 40, y + 40), halfway = view_->pixel(cx + 20, y);
        EXPECT_LT(corner.r + corner.g + corner.b, 10) << "a disc, not a square";
        EXPECT_LT(halfway.r, (y == fireY ? fireMid : smokeMid).r) << "fading towards the rim";
        EXPECT_GT(halfway.r, 0);
    }
}

TEST_F(ParticlePictureTest, FlameFadesBeforeTheEdgeOfTheView) {
    load("Flamethrower");
    frames(10);
    fireDown();
    frames(60);
    ASSERT_NO_FATAL_FAILURE(draw());
    int hotInView = 0, hotAtEdge = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const SDL_Color c = view_->pixel(x, y);
            const bool hot = c.r >= 235 && c.g >= 120 && c.b <= 200;
            if (!hot) continue;
            if (x >= kW - 4) ++hotAtEdge;
            else ++hotInView;
        }
    EXPECT_GT(hotInView, 200) << "the jet is seen";
    EXPECT_EQ(hotAtEdge, 0) << "the jet runs off the screen";
}

}  // namespace
}  // namespace rd

namespace rd {
namespace {

using LayoutPictureTest = testing::GameFixture;

TEST_F(LayoutPictureTest, TheReadOutKeepsItsShapeInALandscapeWindowAndNoEmptyStripShows) {
    load("AK47");
    frames(5);
    // The lit and unlit segments of the read-out are red; nothing else on the screen is.
    auto redBox = [](OffscreenView& v) {
        int x0 = v.width(), x1 = -1, y0 = v.height(), y1 = -1;
        for (int y = 0; y < v.height() / 2; ++y)
            for (int x = 0; x < v.width(); ++x) {
                const SDL_Color c = v.pixel(x, y);
                if (c.r > 200 && c.g < 90 && c.b < 90) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
        return static_cast<float>(x1 - x0 + 1) / static_cast<float>(std::max(1, y1 - y0 + 1));
    };
    OffscreenView portrait(engine(), 450, 800), landscape(engine(), 1200, 500);
    ASSERT_TRUE(portrait.ok() && landscape.ok());
    portrait.draw();
    landscape.draw();
    const float upright = redBox(portrait), wide = redBox(landscape);
    EXPECT_NEAR(wide, upright, upright * 0.15f) << "the digits stretch with the window";
    // Without a banner the bottom edge shows the range, not a dark strip.
    const SDL_Color bottom = portrait.pixel(225, 790), above = portrait.pixel(225, 735);
    EXPECT_NEAR(bottom.r, above.r, 30);
    EXPECT_NEAR(bottom.g, above.g, 30);
}

}  // namespace
}  // namespace rd


namespace rd {
namespace {

/// An engine over a content folder of its own holding one drawing: a white disc and a white
/// square on nothing.
class SmoothEdgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "art");
        std::ofstream(dir_ / "art" / "shapes.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-50 -50 100 100">
  <g id="disc"><circle cx="0" cy="0" r="30" fill="#ffffff"/></g>
  <g id="square"><rect x="-30" y="-30" width="60" height="60" fill="#ffffff"/></g>
</svg>)";
        engine_ = std::make_unique<Engine>(EngineOptions{dir_, 1, {}});
        engine_->setBuildList({"Shapes"});
    }
    void TearDown() override {
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    /// Pixels neither the white of the drawing nor the black around it: its smoothed rim.
    int rimPixels(const std::string& part, float turn) {
        const std::string scene = R"({ "objects": [
          { "name": "Camera", "components": [ { "type": "Camera", "size": 1, "background": [0, 0, 0] } ] },
          { "name": "Thing", "rotation": [)" + std::to_string(turn) + R"(, 0, 0], "components": [
            { "type": "Sprite", "art": "shapes.svg", "part": ")" + part + R"(" } ] } ] })";
        EXPECT_EQ(engine_->loadFromText("Shapes", scene, "Shapes.json"), "");
        engine_->runFrame(0);
        OffscreenView view(*engine_, 300, 300);
        EXPECT_TRUE(view.ok());
        view.draw();
        int rim = 0, white = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x) {
                const int r = view.pixel(x, y).r;
                if (r > 40 && r < 215) ++rim;
                if (r >= 250) ++white;
            }
        EXPECT_GT(white, 3000) << part << " is not drawn";
        return rim;
    }
    std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                                 ("rangeday-smooth-" + std::to_string(::getpid()));
    std::unique_ptr<Engine> engine_;
};

TEST_F(SmoothEdgeTest, CurvedAndTurnedEdgesAreSmoothed) {
    // 150 px per unit: the disc is 90 px across, its rim some 280 px long; the square turned
    // by 20 degrees has 360 px of slanted edge. Jagged edges would leave next to no grey.
    EXPECT_GT(rimPixels("disc", 0.0f), 120) << "the curve is jagged";
    EXPECT_GT(rimPixels("square", 20.0f), 120) << "the turned edges are jagged";
}

}  // namespace
}  // namespace rd
