// Every weapon screen frames its weapon whole and large in any window shape: the weapon's ink
// (what changes when its parts are left out of the screen) stays inside the picture with a
// margin and spans at least 85 % of a portrait picture's width and 60 % of a landscape or square
// one's; the target board lies whole in the picture, clear of the weapon, and the range behind
// fills the picture to its edges. With RANGEDAY_MEASURE_FRAME=1 it prints each weapon's box to author on its camera (its
// ink at rest in world units) and the shares it reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/offscreen.h"
#include "engine/core/engine.h"
#include "engine/draw/scene_draw.h"
#include "platform/particles.h"
#include "platform/segment_display.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

/// The scenes that show a weapon from the side: those with a side view's camera.
std::vector<std::string> weaponScenes() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(RANGEDAY_CONTENT_DIR) / "scenes")) {
        std::ifstream in(e.path());
        const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        if (!doc.is_object() || !doc.contains("objects")) continue;
        bool side = false, perspective = false;
        for (const auto& o : doc["objects"])
            for (const auto& c : o.value("components", nlohmann::json::array())) {
                side = side || c.value("type", "") == "Camera";
                perspective = perspective || c.value("type", "") == "PerspectiveCamera";
            }
        if (side && !perspective) out.push_back(e.path().stem().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

/// The weapons whose artwork holds the shooter's hand and sleeve in the weapon's own parts.
const std::string kHeldInHand[] = {"40Cal", "ClassicPistol", "Revolver", "pistolMark23"};

struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};

class CompositionTest : public testing::GameFixture {
protected:
    /// Loads `scene` at rest, its screen as the player sees it but without particles. The
    /// shooter's arms reach in from the edge and are not the weapon's, the contact shadow lies on
    /// the floor, and the revolver's speedloader waits out of view until a reload brings it in.
    void load(const std::string& scene) {
        GameFixture::load(scene);
        frame();
        weapon_.clear();
        board_.clear();
        for (const auto& o : engine().activeScene()->objects())
            for (const auto& c : o->components()) {
                if (auto* sprite = dynamic_cast<Sprite*>(c.get())) {
                    if (sprite->part == "arms" || sprite->part == "hands" || sprite->part == "speedloader" ||
                        sprite->part == "shadow")
                        sprite->hidden = true;
                    else if (underTarget(*o))
                        board_.push_back(sprite);
                    else if (o->name() != "Backdrop")
                        weapon_.push_back(sprite);
                } else if (dynamic_cast<ParticleSystem*>(c.get())) {
                    c->setEnabled(false);
                }
            }
    }
    Camera* camera() { return engine().findComponent<Camera>(); }
    bool underTarget(GameObject& o) {
        for (GameObject* up = &o; up; up = up->parent())
            if (up->name() == "Target") return true;
        return false;
    }

    /// Hides those of `parts` that are shown and returns them. Parts hidden now (a fitted
    /// accessory, the marks of shots not fired) stay hidden.
    static std::vector<Sprite*> hide(const std::vector<Sprite*>& parts) {
        std::vector<Sprite*> shown;
        for (Sprite* s : parts)
            if (!s->hidden) shown.push_back(s);
        for (Sprite* s : shown) s->hidden = true;
        return shown;
    }

    /// The pixels of `parts`: those that change when they are left out of the picture.
    Ink inkAt(int w, int h) { return inkAt(w, h, weapon_); }
    Ink inkAt(int w, int h, const std::vector<Sprite*>& parts) {
        engine().display().setScreenSize(w, h);
        OffscreenView view(engine(), w, h);
        EXPECT_TRUE(view.ok());
        view.draw();
        std::vector<SDL_Color> with(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) with[static_cast<std::size_t>(y) * w + x] = view.pixel(x, y);
        const std::vector<Sprite*> shown = hide(parts);
        view.draw();
        for (Sprite* s : shown) s->hidden = false;
        Ink ink;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const SDL_Color a = with[static_cast<std::size_t>(y) * w + x], b = view.pixel(x, y);
                if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 6) continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        return ink;
    }

    /// Where along the picture's edges the camera's bare background shows behind the weapon
    /// (-1, -1: nowhere).
    std::pair<int, int> bareEdgeAt(int w, int h) {
        engine().display().setScreenSize(w, h);
        OffscreenView view(engine(), w, h);
        const std::vector<Sprite*> shown = hide(weapon_);
        view.draw();
        for (Sprite* s : shown) s->hidden = false;
        const Vec3 bg = camera()->background * 255.0f;
        const auto bare = [&](int x, int y) {
            const SDL_Color c = view.pixel(x, y);
            return std::abs(c.r - bg.x) < 2.5f && std::abs(c.g - bg.y) < 2.5f && std::abs(c.b - bg.z) < 2.5f;
        };
        for (int x = 0; x < w; x += 4)
            for (int y : {0, h - 1})
                if (bare(x, y)) return {x, y};
        for (int y = 0; y < h; y += 4)
            for (int x : {0, w - 1})
                if (bare(x, y)) return {x, y};
        return {-1, -1};
    }

    std::vector<Sprite*> weapon_;
    std::vector<Sprite*> board_;
};

TEST_F(CompositionTest, EveryWeaponIsWholeAndLargeInPortraitLandscapeAndSquare) {
    const struct {
        int w, h;
        float least;
    } shapes[] = {{450, 800, kPortraitLeastWidth}, {1280, 720, kLandscapeLeastWidth}, {800, 800, kLandscapeLeastWidth}};
    const std::vector<std::string> scenes = weaponScenes();
    ASSERT_GE(scenes.size(), 15u);
    for (const std::string& scene : scenes) {
        load(scene);
        if (std::getenv("RANGEDAY_MEASURE_FRAME")) {
            // The box to author: the weapon's ink in world units, seen from far enough off.
            Camera& cam = *camera();
            const Vec3 keepMin = cam.frameMin, keepMax = cam.frameMax;
            cam.frameMin = cam.frameMax = {};
            cam.size = 2.0f;
            const int side = 2000;
            const Ink ink = inkAt(side, side);
            const float ppu = side / (2.0f * cam.size);
            const Vec3 at = cam.transform().position();
            std::printf("%s frameMin [0, %.3f, %.3f] frameMax [0, %.3f, %.3f]\n", scene.c_str(),
                        at.y - (ink.bottom + 1 - side / 2.0f) / ppu, at.z + (ink.left - side / 2.0f) / ppu,
                        at.y - (ink.top - side / 2.0f) / ppu, at.z + (ink.right + 1 - side / 2.0f) / ppu);
            cam.frameMin = keepMin;
            cam.frameMax = keepMax;
        }
        if (!camera()->frames()) {
            ADD_FAILURE() << scene << " has no framed weapon";
            continue;
        }
        for (const auto& s : shapes) {
            const Ink ink = inkAt(s.w, s.h);
            const std::string where = scene + " at " + std::to_string(s.w) + "x" + std::to_string(s.h);
            ASSERT_FALSE(ink.empty()) << where;
            const int margin = static_cast<int>(0.02f * std::min(s.w, s.h));
            // A pistol drawn in the hand that holds it: the sleeve comes in from the left edge.
            const bool inHand = std::find(std::begin(kHeldInHand), std::end(kHeldInHand), scene) != std::end(kHeldInHand);
            if (!inHand) {
                EXPECT_GE(ink.left, margin) << where;
            }
            EXPECT_GE(ink.top, margin) << where;
            EXPECT_LE(ink.right, s.w - 1 - margin) << where;
            EXPECT_LE(ink.bottom, s.h - 1 - margin) << where;
            const float share = static_cast<float>(ink.right - ink.left + 1) / static_cast<float>(s.w);
            EXPECT_GE(share, s.least - 0.01f) << where;
            if (std::getenv("RANGEDAY_MEASURE_FRAME"))
                std::printf("%s: %.0f %% of the width\n", where.c_str(), share * 100.0f);
            const Ink board = inkAt(s.w, s.h, board_);
            ASSERT_FALSE(board.empty()) << where << ": no board";
            EXPECT_TRUE(board.left > 0 && board.top > 0 && board.right < s.w - 1 && board.bottom < s.h - 1)
                << where << ": the board is cut by the picture's edge";
            EXPECT_TRUE(board.left > ink.right || board.right < ink.left || board.top > ink.bottom ||
                        board.bottom < ink.top)
                << where << ": the weapon lies over the board";
            const auto bare = bareEdgeAt(s.w, s.h);
            EXPECT_EQ(bare, std::make_pair(-1, -1)) << where << ": the range does not fill the picture";
        }
    }
}

}  // namespace
}  // namespace rd
