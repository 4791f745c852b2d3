// Turns SDL events into the game's input: the mouse or a touch screen is the finger, Escape or
// Backspace the back key, S (or a quick side-to-side shake of the mouse) shakes the phone, a
// gamepad's trigger fires, F3 shows the frame rate and F12 takes a picture. Events arrive between frames; apply() hands each frame its input.
#pragma once

#include <SDL.h>

#include <deque>
#include <set>

#include "platform/input.h"

namespace rd {

class InputMapper {
public:
    static constexpr float kShakeG = 3.5f;  // well above any weapon's threshold

    /// Handles one event; width and height are the window's size in the event's units.
    void handle(const SDL_Event& e, Input& input, int width, int height, double nowSeconds);
    /// Before each frame: a pending shake lasts exactly one frame.
    void beginFrame(Input& input);
    /// Whether F12 asked for a screenshot since the last call.
    bool takeScreenshotRequest();
    bool quitRequested() const { return quit_; }
    /// Whether F3 has turned the frame-rate read-out on.
    bool statsShown() const { return stats_; }

private:
    void noteMouseMotion(float dx, double now);
    /// "Fire1" and the pointer stay held while any source holds them: the mouse, a finger,
    /// Space, the trigger or the A button.
    void holdChanged(Input& input, bool pressed);

    SDL_GameController* pad_ = nullptr;
    bool triggerHeld_ = false;
    bool mouseHeld_ = false;
    bool spaceHeld_ = false;
    bool padAHeld_ = false;
    std::set<SDL_FingerID> fingers_;
    bool shakeNext_ = false;
    bool shaking_ = false;
    bool screenshot_ = false;
    bool quit_ = false;
    bool stats_ = false;
    std::deque<std::pair<double, int>> swings_;  // times and directions of fast mouse swings
    int lastDir_ = 0;
};

}  // namespace rd
