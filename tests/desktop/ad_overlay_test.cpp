// The interstitial overlay of the window: while the ad is up the game gets no touches, the close
// box closes it, the card clicks it, releases still reach the game (the card's picture:
// tests/desktop/render_test.cpp).
#include "desktop/ad_overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/trace.h"
#include "platform/ads.h"

namespace rd {
namespace {

// Feeds hand-made SDL events to the overlay and reads the outcome two ways: the return value of
// handle(), true when the game must not see the event, and the ad's own reports, picked out of the
// trace. The overlay is built on ads_, so it is declared after it and destroyed before it.
class AdOverlayTest : public ::testing::Test {
protected:
    AdOverlayTest() {
        // Other trace lines are dropped, so ops_ can be compared whole, order and repeats
        // included.
        trace_.setListener([this](const std::string& line) {
            if (line.find("\"op\":\"clicked\"") != std::string::npos) ops_.push_back("clicked");
            if (line.find("\"op\":\"closed\"") != std::string::npos) ops_.push_back("closed");
        });
        ads_.attachTrace(&trace_);
        overlay_ = std::make_unique<AdOverlay>(ads_);
    }
    // SDL gives finger positions as fractions of the window, so 0.5, 0.5 is its middle whatever kW
    // and kH are.
    static SDL_Event finger(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    static constexpr int kW = 300, kH = 500;
    Trace trace_;
    AdNetwork ads_;
    std::unique_ptr<AdOverlay> overlay_;
    std::vector<std::string> ops_;
};

TEST_F(AdOverlayTest, WithoutAnAdEverythingReachesTheGame) {
    EXPECT_FALSE(overlay_->handle(finger(SDL_FINGERDOWN, 0.5f, 0.5f), kW, kH));
}

TEST_F(AdOverlayTest, TheAdTakesTouchesTheCardClicksTheCloseBoxCloses) {
    auto ad = ads_.makeLoadedInterstitial("AndroidAdmobFSID");
    ad->Show();
    ASSERT_TRUE(overlay_->up());

    EXPECT_TRUE(overlay_->handle(finger(SDL_FINGERDOWN, 0.5f, 0.95f), kW, kH));  // below the card: swallowed
    EXPECT_TRUE(overlay_->handle(finger(SDL_FINGERMOTION, 0.5f, 0.9f), kW, kH));
    EXPECT_FALSE(overlay_->handle(finger(SDL_FINGERUP, 0.5f, 0.9f), kW, kH));  // releases pass
    // Delivery runs before each look at ops_, so that a report still waiting is not taken for
    // none.
    ads_.deliverDue(0);
    EXPECT_TRUE(ops_.empty());

    EXPECT_TRUE(overlay_->handle(finger(SDL_FINGERDOWN, 0.5f, 0.5f), kW, kH));
    ads_.deliverDue(0);
    EXPECT_EQ(ops_, std::vector<std::string>{"clicked"});
    // closeBox() is in window fractions too, so its centre goes into the touch unscaled.
    const SDL_FRect x = AdOverlay::closeBox();
    EXPECT_TRUE(overlay_->handle(finger(SDL_FINGERDOWN, x.x + x.w / 2, x.y + x.h / 2), kW, kH));
    ads_.deliverDue(0);
    // The list is never cleared: "clicked" is the earlier touch, and closing added no second
    // click.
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
    // The card is already down here, so the overlay has to remember the press; one release uses
    // that up, and the same event then passes.
    key.type = SDL_KEYUP;
    EXPECT_TRUE(overlay_->handle(key, kW, kH)) << "the release belongs to the press that closed the card";
    EXPECT_FALSE(overlay_->handle(key, kW, kH)) << "a later back key is the game's again";
}

}  // namespace
}  // namespace rd
