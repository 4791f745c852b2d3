#include "desktop/ad_overlay.h"

#include "desktop/modal.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "platform/ads.h"

namespace rd {

namespace {
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool inside(const SDL_FRect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }
}  // namespace

AdOverlay::AdOverlay(SDL_Renderer* renderer, AdNetwork& ads) : renderer_(renderer), ads_(ads) {
    ttfStarted_ = TTF_Init() == 0;
}

AdOverlay::~AdOverlay() {
    if (font_) TTF_CloseFont(font_);
    if (ttfStarted_) TTF_Quit();
}

SDL_FRect AdOverlay::card() { return {0.08f, 0.12f, 0.84f, 0.72f}; }
SDL_FRect AdOverlay::closeBox() { return {0.80f, 0.13f, 0.11f, 0.06f}; }

bool AdOverlay::up() const { return ads_.interstitialOnScreen() != nullptr; }

bool AdOverlay::handle(const SDL_Event& e, int windowWidth, int windowHeight) {
    if (e.type == SDL_KEYUP && backClosed_ && isBackKey(e.key.keysym.sym)) {
        backClosed_ = false;
        return true;
    }
    if (!up()) return false;
    const float w = static_cast<float>(std::max(windowWidth, 1));
    const float h = static_cast<float>(std::max(windowHeight, 1));
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) tapAt(static_cast<float>(e.button.x) / w, static_cast<float>(e.button.y) / h);
            return true;
        case SDL_FINGERDOWN:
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
    if (inside(closeBox(), fx, fy)) ads_.closeInterstitial();
    else if (inside(card(), fx, fy)) ads_.clickInterstitial();
}

void AdOverlay::draw(int width, int height) {
    const InterstitialAd* ad = ads_.interstitialOnScreen();
    if (!ad) return;
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    auto scaled = [&](SDL_FRect r) { return SDL_FRect{r.x * W, r.y * H, r.w * W, r.h * H}; };
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 235);
    const SDL_FRect all{0, 0, W, H};
    SDL_RenderFillRectF(renderer_, &all);

    const SDL_FRect c = scaled(card());
    SDL_SetRenderDrawColor(renderer_, 244, 240, 228, 255);
    SDL_RenderFillRectF(renderer_, &c);
    SDL_SetRenderDrawColor(renderer_, 200, 150, 40, 255);
    SDL_RenderDrawRectF(renderer_, &c);

    const SDL_FRect x = scaled(closeBox());
    SDL_SetRenderDrawColor(renderer_, 60, 60, 60, 255);
    SDL_RenderFillRectF(renderer_, &x);
    SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
    const float m = std::min(x.w, x.h) * 0.25f;
    SDL_RenderDrawLineF(renderer_, x.x + m, x.y + m, x.x + x.w - m, x.y + x.h - m);
    SDL_RenderDrawLineF(renderer_, x.x + x.w - m, x.y + m, x.x + m, x.y + x.h - m);

    const int big = std::max(12, static_cast<int>(H * 0.035f));
    const int small = std::max(10, static_cast<int>(H * 0.022f));
    const float cx = c.x + c.w / 2;
    text("SIMULATED AD", cx, c.y + c.h * 0.16f, small, {150, 110, 20, 255});
    text(ad->headline(), cx, c.y + c.h * 0.45f, big, {30, 30, 30, 255});
    text("Tap the card to visit, X to close", cx, c.y + c.h * 0.62f, small, {80, 80, 80, 255});
    text("unit " + ad->unitId(), cx, c.y + c.h * 0.9f, small, {120, 120, 120, 255});
}

void AdOverlay::text(const std::string& s, float cx, float cy, int pixelHeight, SDL_Color color) {
    if (!ttfStarted_ || s.empty()) return;
    if (!font_ || fontHeight_ != pixelHeight) {
        if (font_) TTF_CloseFont(font_);
        font_ = TTF_OpenFont(kFont, pixelHeight);
        fontHeight_ = pixelHeight;
    }
    if (!font_) return;
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font_, s.c_str(), color);
    if (!surface) return;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    if (texture) {
        // On whole pixels: a glyph placed on a half pixel is resampled and comes out broken.
        const SDL_Rect r{static_cast<int>(std::lround(cx - static_cast<float>(surface->w) / 2)),
                         static_cast<int>(std::lround(cy - static_cast<float>(surface->h) / 2)), surface->w, surface->h};
        SDL_RenderCopy(renderer_, texture, nullptr, &r);
        SDL_DestroyTexture(texture);
    }
    SDL_FreeSurface(surface);
}

}  // namespace rd
