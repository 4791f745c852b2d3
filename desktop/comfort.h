// Comfort options of the window: the options the picture follows (what each changes in the
// picture is the core's: engine/draw/comfort_effects.h), and the small page that switches them.
//
// The options themselves, and how they are kept: desktop/comfort_options.h.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "desktop/comfort_options.h"
#include "engine/draw/comfort_effects.h"
#include "platform/math.h"

namespace rd {

class TextCache;

/// The options the window's picture follows, as the options page leaves them.
class ComfortView {
public:
    ComfortOptions options;

    /// Whether a haptic pulse without a gamepad may shake the picture.
    bool kickAllowed() const { return !options.noShake; }
};

/// The small options page (F2, or the "Comfort" button the window puts on the first menu page,
/// under its Privacy button): lists the options with their keys; while it is up the game gets no
/// input.
class ComfortPage {
public:
    ComfortPage(SDL_Renderer* renderer, ComfortOptions& options, std::filesystem::path file, std::ostream& err);
    ~ComfortPage();
    ComfortPage(const ComfortPage&) = delete;
    ComfortPage& operator=(const ComfortPage&) = delete;

    bool up() const { return up_; }
    /// Whether the first menu page is showing, with the page's button on it.
    void showShortcut(bool shown) { shortcut_ = shown; }
    /// Where the button lies, in parts of the window (left, top, width, height): below the first
    /// page's row of links, clear of its controls ("?" and the title are at the top).
    static SDL_FRect shortcut() { return {0.65f, 0.92f, 0.3f, 0.05f}; }
    /// Takes `e` when it opens, closes or uses the page: true when the game must not see it.
    /// Releases always reach the game, so nothing it holds stays held.
    bool handle(const SDL_Event& e, int windowWidth, int windowHeight);
    void draw(int width, int height);

private:
    void toggle(int row);
    void text(std::string_view s, float cx, float cy, int pixelHeight, SDL_Color color);

    SDL_Renderer* renderer_;
    ComfortOptions& options_;
    std::filesystem::path file_;
    std::ostream& err_;
    bool up_ = false;
    bool shortcut_ = false;
    bool backClosed_ = false;  // the page closed on a back key that is still down
    std::unique_ptr<TextCache> texts_;  // the button's label is drawn every frame
};

}  // namespace rd
