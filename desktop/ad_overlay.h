// The simulated interstitial in the window: while the ad network has an interstitial on screen,
// a full-screen card covers the game with the pretend advertiser's line and a close control.
// The game below gets no touches, clicks or keys while it is up: a tap on the close box (or
// Escape, Backspace, the back key) closes it, a tap anywhere else on the card clicks it. The
// banner strip is the scene renderer's.
#pragma once

#include <SDL.h>

#include <string>

typedef struct _TTF_Font TTF_Font;

namespace rd {

class AdNetwork;

class AdOverlay {
public:
    explicit AdOverlay(SDL_Renderer* renderer, AdNetwork& ads);
    ~AdOverlay();
    AdOverlay(const AdOverlay&) = delete;
    AdOverlay& operator=(const AdOverlay&) = delete;

    /// Whether an interstitial is on screen now.
    bool up() const;
    /// Takes `e` while the ad is up: true when the game must not see it (desktop/modal.h).
    /// Releases reach the game, so nothing it holds stays held, but the release of the back key
    /// that closed the card does not: it would also take the game back a screen.
    bool handle(const SDL_Event& e, int windowWidth, int windowHeight);
    /// Draws the card over everything, when the ad is up, into a `width` x `height` target.
    void draw(int width, int height);

    /// Where the close box lies, in fractions of the window (left, top, width, height).
    static SDL_FRect closeBox();
    static SDL_FRect card();

private:
    void tapAt(float fx, float fy);
    void text(const std::string& s, float cx, float cy, int pixelHeight, SDL_Color color);

    SDL_Renderer* renderer_;
    AdNetwork& ads_;
    TTF_Font* font_ = nullptr;
    int fontHeight_ = 0;
    bool ttfStarted_ = false;
    bool backClosed_ = false;  // the back key's press closed the card; its release is ours too
};

}  // namespace rd
