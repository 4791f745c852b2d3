#include "desktop/comfort.h"

#include "desktop/modal.h"

#include <SDL_ttf.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/engine.h"
#include "platform/projection.h"
#include "platform/tween.h"

namespace rd {

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The glow of held flashes: its peak, how fast it may rise and fall (opacity per second), and
// how long it keeps rising after a flash. At 60 frames a second it moves by at most 0.02 a
// frame; a single shot rises for kHold and takes about half a second to die away, so even fast
// taps merge into one glow instead of blinking.
constexpr float kGlowPeak = 0.35f;
constexpr float kGlowRise = 1.2f;
constexpr float kGlowFall = 0.6f;
constexpr float kHold = 0.15f;
// A light screen fade moves by at most this opacity a second.
constexpr float kFadeRate = 0.15f;

float approach(float value, float target, float up, float down) {
    if (target > value) return std::min(target, value + up);
    return std::max(target, value - down);
}

const char* onOff(bool on) { return on ? "on" : "off"; }

}  // namespace

// --- the picture -----------------------------------------------------------------------------

void ComfortView::beginPicture(double realSeconds, float pixelsPerUnit, const void* scene) {
    dt_ = lastSeconds_ < 0.0 ? 0.0f : static_cast<float>(std::clamp(realSeconds - lastSeconds_, 0.0, 0.25));
    lastSeconds_ = realSeconds;
    // Held textures are the art's, made for one scene at one scale: let go of them on a change.
    if (scene != scene_ || std::abs(pixelsPerUnit - pixelsPerUnit_) > pixelsPerUnit_ * 1e-4f) {
        heldCount_ = 0;
        glow_ = 0.0f;
        holdLeft_ = 0.0f;
    }
    scene_ = scene;
    pixelsPerUnit_ = pixelsPerUnit;
    if (wanted_ > 0.0f) holdLeft_ = kHold;
    const float target = holdLeft_ > 0.0f ? kGlowPeak : 0.0f;
    holdLeft_ = std::max(0.0f, holdLeft_ - dt_);
    glow_ = approach(glow_, target, kGlowRise * dt_, kGlowFall * dt_);
    if (glow_ <= 0.0f && wanted_ <= 0.0f) heldCount_ = 0;
    wanted_ = 0.0f;
}

void ComfortView::flash(SDL_Texture* texture, const SDL_FRect& dst, double angle, SDL_FPoint pivot,
                        SDL_RendererFlip flip, float alpha) {
    if (alpha <= 0.0f || !texture) return;
    wanted_ = std::max(wanted_, alpha);
    for (std::size_t i = 0; i < heldCount_; ++i)
        if (held_[i].texture == texture) return;
    // A burst keeps the flashes it began with: another star, or the weapon kicked a little
    // further, would make the glow itself flicker.
    if (heldCount_ < kMaxHeld && glow_ <= 0.0f) held_[heldCount_++] = {texture, dst, angle, pivot, flip};
    else if (heldCount_ == 0) held_[heldCount_++] = {texture, dst, angle, pivot, flip};
}

void ComfortView::drawFlashes(SDL_Renderer* renderer) {
    if (glow_ <= 0.0f) return;
    const Uint8 a = static_cast<Uint8>(std::clamp(glow_, 0.0f, 1.0f) * 255.0f + 0.5f);
    for (std::size_t i = 0; i < heldCount_; ++i) {
        const Held& h = held_[i];
        SDL_SetTextureBlendMode(h.texture, SDL_BLENDMODE_ADD);
        SDL_SetTextureAlphaMod(h.texture, a);
        SDL_RenderCopyExF(renderer, h.texture, nullptr, &h.dst, h.angle, &h.pivot, h.flip);
    }
}

void ComfortView::drawFades(SDL_Renderer* renderer, int width, int height,
                            const std::vector<std::pair<Vec3, float>>& fades) {
    const SDL_FRect all{0, 0, static_cast<float>(width), static_cast<float>(height)};
    auto fill = [&](Vec3 c, float alpha) {
        auto ch = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        SDL_SetRenderDrawColor(renderer, ch(c.x), ch(c.y), ch(c.z), ch(alpha));
        SDL_RenderFillRectF(renderer, &all);
    };
    float lightWanted = 0.0f;
    for (const auto& [color, alpha] : fades) {
        const float luma = 0.2126f * color.x + 0.7152f * color.y + 0.0722f * color.z;
        if (!options.reducedFlashing || luma < 0.5f) {
            fill(color, alpha);  // a dark fade darkens; only light ones flash
            continue;
        }
        if (alpha > lightWanted) {
            lightWanted = alpha;
            fadeColor_ = color;
        }
    }
    if (!options.reducedFlashing) return;
    // The light fade, slower and dimmer; it dies away slowly after the game's fade has ended.
    fadeShown_ = approach(fadeShown_, std::min(lightWanted, kFadeCap), kFadeRate * dt_, kFadeRate * dt_);
    if (fadeShown_ > 0.0f) fill(fadeColor_, fadeShown_);
}

ComfortView::~ComfortView() {
    for (SDL_Texture* t : {world_, steady_, light_, steadyLight_})
        if (t) SDL_DestroyTexture(t);
}

bool ComfortView::beginLight(SDL_Renderer* renderer, int width, int height) {
    if (!options.reducedFlashing || width <= 0 || height <= 0) {
        lightFresh_ = true;
        return false;
    }
    if (!light_ || width != lightW_ || height != lightH_) {
        if (light_) SDL_DestroyTexture(light_);
        if (steadyLight_) SDL_DestroyTexture(steadyLight_);
        light_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
        steadyLight_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
        lightW_ = width;
        lightH_ = height;
        lightFresh_ = true;
        lightDrawn_ = false;
    }
    if (!light_ || !steadyLight_) return false;
    lightTarget_ = SDL_GetRenderTarget(renderer);
    if (SDL_SetRenderTarget(renderer, light_) != 0) return false;
    if (!lightDrawn_) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        lightDrawn_ = true;
    }
    return true;
}

void ComfortView::endLight(SDL_Renderer* renderer) { SDL_SetRenderTarget(renderer, lightTarget_); }

void ComfortView::drawLight(SDL_Renderer* renderer) {
    if (!options.reducedFlashing || !light_ || !steadyLight_) return;
    SDL_Texture* target = SDL_GetRenderTarget(renderer);
    if (!lightDrawn_) {  // no light this picture: the layer dies away from what it showed
        SDL_SetRenderTarget(renderer, light_);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
    const float part = lightFresh_ ? 1.0f : std::min(kFlashStep, 1.0f - std::exp(-dt_ / 0.16f));
    SDL_SetRenderTarget(renderer, steadyLight_);
    SDL_SetTextureBlendMode(light_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(light_, static_cast<Uint8>(std::clamp(part, 0.0f, 1.0f) * 255.0f));
    SDL_RenderCopy(renderer, light_, nullptr, nullptr);
    lightFresh_ = false;
    lightDrawn_ = false;
    SDL_SetRenderTarget(renderer, target);
    SDL_SetTextureBlendMode(steadyLight_, SDL_BLENDMODE_ADD);
    SDL_RenderCopy(renderer, steadyLight_, nullptr, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

bool ComfortView::beginWorld(SDL_Renderer* renderer, int width, int height, bool perspective) {
    if (!options.reducedFlashing || !perspective || width <= 0 || height <= 0) {
        steadyFresh_ = true;
        return false;
    }
    if (!world_ || width != worldW_ || height != worldH_) {
        if (world_) SDL_DestroyTexture(world_);
        if (steady_) SDL_DestroyTexture(steady_);
        world_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
        steady_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
        worldW_ = width;
        worldH_ = height;
        steadyFresh_ = true;
        if (!world_ || !steady_) return false;  // no render targets here: drawn as it is
    }
    if (!world_ || !steady_) return false;
    target_ = SDL_GetRenderTarget(renderer);
    return SDL_SetRenderTarget(renderer, world_) == 0;
}

void ComfortView::endWorld(SDL_Renderer* renderer) {
    // An exponential approach: a pixel moves by this part of the way a frame, so by at most
    // kFlashStep of full brightness. Slower in time at low frame rates, never faster a frame.
    const float part = steadyFresh_ ? 1.0f : std::min(kFlashStep, 1.0f - std::exp(-dt_ / 0.16f));
    SDL_SetRenderTarget(renderer, steady_);
    SDL_SetTextureBlendMode(world_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(world_, static_cast<Uint8>(std::clamp(part, 0.0f, 1.0f) * 255.0f));
    SDL_RenderCopy(renderer, world_, nullptr, nullptr);
    steadyFresh_ = false;
    SDL_SetRenderTarget(renderer, target_);
    SDL_SetTextureBlendMode(steady_, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, steady_, nullptr, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

void ComfortView::cameraPose(const PerspectiveCamera& camera, Vec3& position, Quat& rotation) {
    const Transform& t = camera.transform();
    position = t.position();
    rotation = t.rotation();
    // A shaking horizon flickers like a flash: reduced flashing holds the camera still too.
    if (!options.noShake && !options.reducedFlashing) {
        haveRest_ = false;
        return;
    }
    bool shaking = false;
    for (const auto& c : camera.gameObject().components())
        if (const auto* tw = dynamic_cast<const Tween*>(c.get()))
            if ((!tw->target || tw->target == &t) && tw->kind.rfind("shake", 0) == 0 &&
                tw->state() == Tween::State::Moving)
                shaking = true;
    if (shaking && haveRest_) {
        position = restPosition_;
        rotation = restRotation_;
        return;
    }
    if (!shaking) {
        haveRest_ = true;
        restPosition_ = position;
        restRotation_ = rotation;
    }
}

// --- the options page ------------------------------------------------------------------------

ComfortPage::ComfortPage(SDL_Renderer* renderer, ComfortOptions& options, std::filesystem::path file,
                         std::ostream& err)
    : renderer_(renderer), options_(options), file_(std::move(file)), err_(err) {
    ttfStarted_ = TTF_Init() == 0;
}

ComfortPage::~ComfortPage() {
    if (font_) TTF_CloseFont(font_);
    if (ttfStarted_) TTF_Quit();
}

void ComfortPage::toggle(int row) {
    if (row == 0) options_.reducedFlashing = !options_.reducedFlashing;
    if (row == 1) options_.noShake = !options_.noShake;
    options_.write(file_, err_);
}

bool ComfortPage::handle(const SDL_Event& e, int windowWidth, int windowHeight) {
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F2 && !e.key.repeat) {
        up_ = !up_;
        return true;
    }
    const float h = static_cast<float>(std::max(windowHeight, 1));
    const float w = static_cast<float>(std::max(windowWidth, 1));
    // The back key that closed the page is let go after it has gone: its release must not walk
    // the game back a screen.
    if (e.type == SDL_KEYUP && backClosed_ && isBackKey(e.key.keysym.sym)) {
        backClosed_ = false;
        return true;
    }
    if (!up_) {
        if (!shortcut_) return false;
        const SDL_FRect b = shortcut();
        auto inside = [&b](float fx, float fy) { return fx >= b.x && fx <= b.x + b.w && fy >= b.y && fy <= b.y + b.h; };
        const bool hit = (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT &&
                          inside(static_cast<float>(e.button.x) / w, static_cast<float>(e.button.y) / h)) ||
                         (e.type == SDL_FINGERDOWN && inside(e.tfinger.x, e.tfinger.y));
        if (hit) up_ = true;
        return hit;
    }
    switch (e.type) {
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_1 || e.key.keysym.sym == SDLK_r) toggle(0);
            if (e.key.keysym.sym == SDLK_2 || e.key.keysym.sym == SDLK_n) toggle(1);
            if (isBackKey(e.key.keysym.sym)) {
                up_ = false;
                backClosed_ = true;
            }
            return true;
        case SDL_KEYUP:
            return isBackKey(e.key.keysym.sym);  // it would walk the game back a screen as well
        case SDL_MOUSEBUTTONDOWN: {
            if (e.button.button != SDL_BUTTON_LEFT) return true;
            const float fy = static_cast<float>(e.button.y) / h;
            if (fy >= 0.40f && fy < 0.50f) toggle(0);
            else if (fy >= 0.50f && fy < 0.60f) toggle(1);
            return true;
        }
        case SDL_FINGERDOWN:
            if (e.tfinger.y >= 0.40f && e.tfinger.y < 0.50f) toggle(0);
            else if (e.tfinger.y >= 0.50f && e.tfinger.y < 0.60f) toggle(1);
            return true;
        default:
            return isMotionOrPad(e);
    }
}

void ComfortPage::draw(int width, int height) {
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    if (!up_) {
        if (!shortcut_) return;
        const SDL_FRect b = shortcut();
        const SDL_FRect r{b.x * W, b.y * H, b.w * W, b.h * H};
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, 10, 12, 14, 200);
        SDL_RenderFillRectF(renderer_, &r);
        SDL_SetRenderDrawColor(renderer_, 150, 150, 150, 255);
        SDL_RenderDrawRectF(renderer_, &r);
        text("Comfort", r.x + r.w / 2, r.y + r.h / 2, std::max(10, static_cast<int>(r.h * 0.5f)), {235, 235, 235, 255});
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 10, 12, 14, 235);
    const SDL_FRect card{W * 0.06f, H * 0.25f, W * 0.88f, H * 0.45f};
    SDL_RenderFillRectF(renderer_, &card);
    const int big = std::max(12, static_cast<int>(H * 0.032f));
    const int small = std::max(10, static_cast<int>(H * 0.022f));
    const SDL_Color white{235, 235, 235, 255}, grey{150, 150, 150, 255}, on{120, 220, 120, 255};
    text("Comfort", W / 2, H * 0.31f, big, white);
    text(std::string("1  Reduced flashing: ") + onOff(options_.reducedFlashing), W / 2, H * 0.45f, small,
         options_.reducedFlashing ? on : white);
    text(std::string("2  No camera shake: ") + onOff(options_.noShake), W / 2, H * 0.55f, small,
         options_.noShake ? on : white);
    text("F2 or Escape closes", W / 2, H * 0.65f, small, grey);
}

void ComfortPage::text(const std::string& s, float cx, float cy, int pixelHeight, SDL_Color color) {
    if (!ttfStarted_ || s.empty()) return;
    if (!font_ || fontHeight_ != pixelHeight) {
        if (font_) TTF_CloseFont(font_);
        font_ = TTF_OpenFont(kFont, pixelHeight);
        fontHeight_ = pixelHeight;
    }
    if (!font_) return;
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font_, s.c_str(), color);
    if (!surface) return;
    if (SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface)) {
        // On whole pixels: a glyph placed on a half pixel is resampled and comes out broken.
        const SDL_Rect r{static_cast<int>(std::lround(cx - static_cast<float>(surface->w) / 2)),
                         static_cast<int>(std::lround(cy - static_cast<float>(surface->h) / 2)), surface->w, surface->h};
        SDL_RenderCopy(renderer_, texture, nullptr, &r);
        SDL_DestroyTexture(texture);
    }
    SDL_FreeSurface(surface);
}

}  // namespace rd
