// The interstitial overlay of the window: while the ad is up the game gets no touches, the close
// box closes it, the card clicks it, releases still reach the game; the card is drawn over all.
#include "desktop/ad_overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/trace.h"
#include "platform/ads.h"

namespace rd {
namespace {

class AdOverlayTest : public ::testing::Test {
protected:
    AdOverlayTest() {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        trace_.setListener([this](const std::string& line) {
            if (line.find("\"op\":\"clicked\"") != std::string::npos) ops_.push_back("clicked");
            if (line.find("\"op\":\"closed\"") != std::string::npos) ops_.push_back("closed");
        });
        ads_.attachTrace(&trace_);
        overlay_ = std::make_unique<AdOverlay>(renderer_, ads_);
    }
    ~AdOverlayTest() override {
        overlay_.reset();
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    static SDL_Event finger(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    SDL_Color pixel(float fx, float fy) const {
        const auto* p = static_cast<const Uint8*>(surface_->pixels) + static_cast<int>(fy * kH) * surface_->pitch +
                        static_cast<int>(fx * kW) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    void clear() {
        SDL_SetRenderDrawColor(renderer_, 0, 200, 0, 255);
        SDL_RenderClear(renderer_);
    }

    static constexpr int kW = 300, kH = 500;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    Trace trace_;
    AdNetwork ads_;
    std::unique_ptr<AdOverlay> overlay_;
    std::vector<std::string> ops_;
};

TEST_F(AdOverlayTest, WithoutAnAdEverythingReachesTheGameAndNothingIsDrawn) {
    ASSERT_NE(renderer_, nullptr);
    EXPECT_FALSE(overlay_->handle(finger(SDL_FINGERDOWN, 0.5f, 0.5f), kW, kH));
    clear();
    overlay_->draw(kW, kH);
    EXPECT_EQ(pixel(0.5f, 0.5f).g, 200);
}

TEST_F(AdOverlayTest, TheAdTakesTouchesTheCardClicksTheCloseBoxCloses) {
    ASSERT_NE(renderer_, nullptr);
    auto ad = ads_.makeLoadedInterstitial("AndroidAdmobFSID");
    ad->Show();
    ASSERT_TRUE(overlay_->up());

    EXPECT_TRUE(overlay_->handle(finger(SDL_FINGERDOWN, 0.5f, 0.95f), kW, kH));  // below the card: swallowed
    EXPECT_TRUE(overlay_->handle(finger(SDL_FINGERMOTION, 0.5f, 0.9f), kW, kH));
    EXPECT_FALSE(overlay_->handle(finger(SDL_FINGERUP, 0.5f, 0.9f), kW, kH));  // releases pass
    ads_.deliverDue(0);
    EXPECT_TRUE(ops_.empty());

    clear();
    overlay_->draw(kW, kH);
    const SDL_Color card = pixel(0.2f, 0.3f);
    EXPECT_GT(card.r, 200);
    EXPECT_GT(card.b, 180);
    const SDL_Color outside = pixel(0.03f, 0.95f);
    EXPECT_LT(outside.g, 40);  // the game is dimmed out

    EXPECT_TRUE(overlay_->handle(finger(SDL_FINGERDOWN, 0.5f, 0.5f), kW, kH));
    ads_.deliverDue(0);
    EXPECT_EQ(ops_, std::vector<std::string>{"clicked"});
    const SDL_FRect x = AdOverlay::closeBox();
    EXPECT_TRUE(overlay_->handle(finger(SDL_FINGERDOWN, x.x + x.w / 2, x.y + x.h / 2), kW, kH));
    ads_.deliverDue(0);
    EXPECT_EQ(ops_, (std::vector<std::string>{"clicked", "closed"}));
    EXPECT_FALSE(overlay_->up());
    EXPECT_FALSE(overlay_->handle(finger(SDL_FINGERDOWN, 0.5f, 0.5f), kW, kH));
}

TEST_F(AdOverlayTest, TheBackKeyClosesTheAdAndItsReleaseDoesNotTakeTheGameBack) {
    auto ad = ads_.makeLoadedInterstitial("AndroidAdmobFSID");
    ad->Show();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    EXPECT_TRUE(overlay_->handle(key, kW, kH));
    EXPECT_FALSE(overlay_->up());
    key.type = SDL_KEYUP;
    EXPECT_TRUE(overlay_->handle(key, kW, kH)) << "the release belongs to the press that closed the card";
    EXPECT_FALSE(overlay_->handle(key, kW, kH)) << "a later back key is the game's again";
}

}  // namespace
}  // namespace rd
