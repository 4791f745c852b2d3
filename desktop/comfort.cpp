/*
 * Shows and works the page that switches the comfort options. handle() sees each event first: it
 * opens or closes the page, passes a chosen row to toggle(), and returns whether the game must be
 * kept from the event. toggle() changes the options object shared with the owner and stores it at
 * once, so draw() shows the new state on its next call. handle() and draw() use the same window
 * fractions, so what is seen and what can be tapped have to be changed together.
 */
#include "desktop/comfort.h"

#include "desktop/modal.h"
#include "desktop/text_cache.h"
#include "engine/draw/type_scale.h"

#include <SDL_ttf.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <sstream>

namespace rd {

namespace {

const char* onOff(bool on) { return on ? "on" : "off"; }

}  // namespace

// --- the options page ------------------------------------------------------------------------

ComfortPage::ComfortPage(SDL_Renderer* renderer, ComfortOptions& options, std::filesystem::path file,
                         std::ostream& err)
    : renderer_(renderer),
      options_(options),
      file_(std::move(file)),
      err_(err),
      texts_(std::make_unique<TextCache>(renderer, 16)) {}

// Defined here, where TextCache is a complete type, as the unique_ptr needs to delete it.
ComfortPage::~ComfortPage() = default;

// Flips one option and saves straight away. The write merges with the file, so it can also bring
// in an option that another window changed. If it fails, the flip still holds for this run and
// err_ gets a line.
void ComfortPage::toggle(int row) {
    if (row == 0) options_.reducedFlashing = !options_.reducedFlashing;
    if (row == 1) options_.noShake = !options_.noShake;
    options_.write(file_, err_);
}

bool ComfortPage::handle(const SDL_Event& e, int windowWidth, int windowHeight) {
    // F2 works whether the page is up or not. Key repeats are left out, or holding the key would
    // make the page flicker open and shut.
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F2 && !e.key.repeat) {
        up_ = !up_;
        return true;
    }
    // At least 1, against division by zero in a window of no size.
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
        // In a 400 by 800 window the button spans x 260 to 380 and y 736 to 776.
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
                // Remembered because up_ is now false, and the key's release would otherwise go
                // past this page to the game.
                backClosed_ = true;
            }
            return true;
        case SDL_KEYUP:
            return isBackKey(e.key.keysym.sym);  // it would walk the game back a screen as well
        case SDL_MOUSEBUTTONDOWN: {
            if (e.button.button != SDL_BUTTON_LEFT) return true;
            // Only the height counts, so a row can be tapped across the whole window. At 800
            // pixels high, y 360 gives 0.45, the first row; exactly 0.50 belongs to the second.
            const float fy = static_cast<float>(e.button.y) / h;
            if (fy >= 0.40f && fy < 0.50f) toggle(0);
            else if (fy >= 0.50f && fy < 0.60f) toggle(1);
            return true;
        }
        case SDL_FINGERDOWN:
            // The same bands as for the mouse; finger positions come as fractions, so nothing is
            // divided.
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
        text("Comfort", r.x + r.w / 2, r.y + r.h / 2, textPixels(TextRole::Button, width, height), {235, 235, 235, 255});
        return;
    }
    // Without blending, SDL would ignore the alpha of 235 and the card would hide the game
    // completely.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 10, 12, 14, 235);
    const SDL_FRect card{W * 0.06f, H * 0.25f, W * 0.88f, H * 0.45f};
    SDL_RenderFillRectF(renderer_, &card);
    const int big = textPixels(TextRole::Title, width, height);
    const int small = textPixels(TextRole::Body, width, height);
    const SDL_Color white{235, 235, 235, 255}, grey{150, 150, 150, 255}, on{120, 220, 120, 255};
    text("Comfort", W / 2, H * 0.31f, big, white);
    // The rows are centred at 0.45 and 0.55, the middles of the bands handle() tests.
    text(std::string("1  Reduced flashing: ") + onOff(options_.reducedFlashing), W / 2, H * 0.45f, small,
         options_.reducedFlashing ? on : white);
    text(std::string("2  No camera shake: ") + onOff(options_.noShake), W / 2, H * 0.55f, small,
         options_.noShake ? on : white);
    text("F2 or Escape closes", W / 2, H * 0.65f, small, grey);
}

// Draws `s` centred on (cx, cy). A text 101 pixels wide centred at 200 would start at 149.5, and
// is placed at 150.
void ComfortPage::text(std::string_view s, float cx, float cy, int pixelHeight, SDL_Color color) {
    const TextCache::Text* t = texts_->text(s, pixelHeight, true, {color.r, color.g, color.b, color.a});
    // With no texture for the text, the label is left out and the rest of the page is still drawn.
    if (!t) return;
    // On whole pixels: a glyph placed on a half pixel is resampled and comes out broken.
    const SDL_Rect r{static_cast<int>(std::lround(cx - static_cast<float>(t->w) / 2)),
                     static_cast<int>(std::lround(cy - static_cast<float>(t->h) / 2)), t->w, t->h};
    SDL_RenderCopy(renderer_, t->texture, nullptr, &r);
}

}  // namespace rd
