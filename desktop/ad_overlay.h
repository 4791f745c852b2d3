// The simulated interstitial in the window: while the ad network has an interstitial on screen,
// a full-screen card covers the game with the pretend advertiser's line and a close control
// (drawn by the core's walk, engine/draw/scene_draw.h). The game below gets no touches, clicks or keys
// while it is up: a tap on the close box (or Escape, Backspace, the back key) closes it, a tap
// anywhere else on the card clicks it.
#pragma once

#include <SDL.h>


namespace rd {

class AdNetwork;

class AdOverlay {
public:
    explicit AdOverlay(AdNetwork& ads) : ads_(ads) {}

    /// Whether an interstitial is on screen now.
    bool up() const;
    /// Takes `e` while the ad is up: true when the game must not see it (desktop/modal.h).
    /// Releases reach the game, so nothing it holds stays held, but the release of the back key
    /// that closed the card does not: it would also take the game back a screen.
    bool handle(const SDL_Event& e, int windowWidth, int windowHeight);
    /// Where the close box lies, in fractions of the window (left, top, width, height).
    static SDL_FRect closeBox();
    static SDL_FRect card();

private:
    void tapAt(float fx, float fy);

    AdNetwork& ads_;
    bool backClosed_ = false;  // the back key's press closed the card; its release is ours too
};

}  // namespace rd
