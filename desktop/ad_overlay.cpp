/*
 * Steers window events to the simulated ad while the ad network has one on screen. handle() turns
 * a press into fractions of the window, and tapAt() tells the network to close or click. Whether
 * the card is up is asked of the network at each event; the only state kept here is the back key
 * whose release is still due.
 */
#include "desktop/ad_overlay.h"

#include "desktop/modal.h"

#include <algorithm>

#include "engine/draw/scene_draw.h"
#include "platform/ads.h"

namespace rd {

namespace {
bool inside(const SDL_FRect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }
}  // namespace

SDL_FRect AdOverlay::card() { return {kAdCard.x, kAdCard.y, kAdCard.w, kAdCard.h}; }
SDL_FRect AdOverlay::closeBox() { return {kAdCloseBox.x, kAdCloseBox.y, kAdCloseBox.w, kAdCloseBox.h}; }

bool AdOverlay::up() const { return ads_.interstitialOnScreen() != nullptr; }

bool AdOverlay::handle(const SDL_Event& e, int windowWidth, int windowHeight) {
    // Tested before up(), which can already be false once the press has closed the card.
    if (e.type == SDL_KEYUP && backClosed_ && isBackKey(e.key.keysym.sym)) {
        backClosed_ = false;
        return true;
    }
    if (!up()) return false;
    // At least 1, so a window of no size cannot divide by zero.
    const float w = static_cast<float>(std::max(windowWidth, 1));
    const float h = static_cast<float>(std::max(windowHeight, 1));
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) tapAt(static_cast<float>(e.button.x) / w, static_cast<float>(e.button.y) / h);
            return true;
        case SDL_FINGERDOWN:
            // SDL gives finger positions as fractions already.
            tapAt(e.tfinger.x, e.tfinger.y);
            return true;
        case SDL_KEYDOWN:
            if (isBackKey(e.key.keysym.sym)) {
                ads_.closeInterstitial();
                backClosed_ = true;
            }
            return true;
        default:
            return isMotionOrPad(e);
    }
}

void AdOverlay::tapAt(float fx, float fy) {
    // The close box goes first, so a tap that lies in both boxes closes the ad.
    if (inside(closeBox(), fx, fy)) ads_.closeInterstitial();
    else if (inside(card(), fx, fy)) ads_.clickInterstitial();
}

}  // namespace rd
