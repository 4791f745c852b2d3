/*
 * Passes most SDL events on to Input at once, but a shake waits in a flag until beginFrame() turns
 * it into one frame of acceleration. Presses from every source go through holdChanged(), which
 * needs the source's own flag or the finger set updated first, since it works out the combined
 * state from them. Quit, screenshot and stats requests stay here for the caller to poll. The
 * mapper also opens and closes the single gamepad it keeps.
 */
#include "desktop/input_mapper.h"

#include <cmath>

namespace rd {

namespace {
constexpr int kMouseFinger = 0;
constexpr float kSwingSpeed = 0.04f;  // part of the window width per motion event
constexpr double kShakeWindow = 0.6;   // seconds for three swings
}  // namespace

void InputMapper::beginFrame(Input& input) {
    // The old shake ends before a pending one starts: the other way round, a new shake would be
    // reset to rest within the same call. Several requests between two frames merge into one.
    if (shaking_) {
        input.setAcceleration({0.0f, 0.0f, -1.0f});
        shaking_ = false;
    }
    if (shakeNext_) {
        input.setAcceleration({0.0f, 0.0f, -kShakeG});
        shakeNext_ = false;
        shaking_ = true;
    }
}

bool InputMapper::takeScreenshotRequest() {
    const bool r = screenshot_;
    screenshot_ = false;
    return r;
}

void InputMapper::noteMouseMotion(float dx, double now) {
    // dx is a share of the window width, so in a window 1000 wide a single event must move at
    // least 40 units to count.
    if (std::fabs(dx) < kSwingSpeed) return;
    const int dir = dx > 0 ? 1 : -1;
    // A swing that spans several events counts once; only a reversal adds an entry. lastDir_
    // outlives the clear below, so the next shake must begin with a reversal too.
    if (dir == lastDir_) return;
    lastDir_ = dir;
    swings_.push_back({now, dir});
    while (!swings_.empty() && now - swings_.front().first > kShakeWindow) swings_.pop_front();
    // Swings at 0.0, 0.2 and 0.5 s make a shake; at 0.0, 0.3 and 0.7 s the first has expired and
    // two remain.
    if (swings_.size() >= 3) {
        shakeNext_ = true;
        swings_.clear();
    }
}

void InputMapper::holdChanged(Input& input, bool pressed) {
    if (pressed) input.setPointerDown();  // every new press is a tap of its own
    // Letting go of Space while the mouse is still down leaves this true, so "Fire1" and the
    // pointer stay held.
    const bool held = mouseHeld_ || spaceHeld_ || triggerHeld_ || padAHeld_ || !fingers_.empty();
    input.setButton("Fire1", held);
    if (!held) input.setPointerUp();
}

void InputMapper::handle(const SDL_Event& e, Input& input, int width, int height, double now) {
    const float W = static_cast<float>(width > 0 ? width : 1);
    const float H = static_cast<float>(height > 0 ? height : 1);
    auto fingerOf = [](SDL_FingerID id) { return static_cast<int>(id % 1000) + 1; };  // 0 is the mouse
    switch (e.type) {
        case SDL_QUIT: quit_ = true; break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL can also report touches as mouse events under this id; taking them would count a
            // finger twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            mouseHeld_ = true;
            input.touchDown(kMouseFinger, static_cast<float>(e.button.x) / W, static_cast<float>(e.button.y) / H);
            holdChanged(input, true);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            mouseHeld_ = false;
            input.touchUp(kMouseFinger);
            holdChanged(input, false);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            noteMouseMotion(static_cast<float>(e.motion.xrel) / W, now);
            if (mouseHeld_)
                input.touchDown(kMouseFinger, static_cast<float>(e.motion.x) / W, static_cast<float>(e.motion.y) / H);
            break;
        case SDL_FINGERDOWN:
            fingers_.insert(e.tfinger.fingerId);
            // Finger positions come from SDL already scaled to 0..1, so unlike mouse positions
            // they are not divided by the window size.
            input.touchDown(fingerOf(e.tfinger.fingerId), e.tfinger.x, e.tfinger.y);
            holdChanged(input, true);
            break;
        case SDL_FINGERMOTION:
            if (fingers_.count(e.tfinger.fingerId)) input.touchDown(fingerOf(e.tfinger.fingerId), e.tfinger.x, e.tfinger.y);
            break;
        case SDL_FINGERUP:
            fingers_.erase(e.tfinger.fingerId);
            input.touchUp(fingerOf(e.tfinger.fingerId));
            holdChanged(input, false);
            break;
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            input.addScroll(static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y), static_cast<float>(mx) / W,
                            static_cast<float>(my) / H);
            break;
        }
        case SDL_KEYDOWN:
            // The arrow keys scroll the menus (held keys repeat).
            if (e.key.keysym.sym == SDLK_UP) input.addScroll(0.0f, 1.0f, -1.0f, -1.0f);
            if (e.key.keysym.sym == SDLK_DOWN) input.addScroll(0.0f, -1.0f, -1.0f, -1.0f);
            if (e.key.keysym.sym == SDLK_LEFT) input.addScroll(1.0f, 0.0f, -1.0f, -1.0f);
            if (e.key.keysym.sym == SDLK_RIGHT) input.addScroll(-1.0f, 0.0f, -1.0f, -1.0f);
            // Repeats stop here, after the scrolling: otherwise a held F3 would keep toggling the
            // stats and a held Space would send press after press.
            if (e.key.repeat) break;
            if (e.key.keysym.sym == SDLK_s) shakeNext_ = true;
            if (e.key.keysym.sym == SDLK_F12) screenshot_ = true;
            if (e.key.keysym.sym == SDLK_F3) stats_ = !stats_;
            if (e.key.keysym.sym == SDLK_SPACE) {
                spaceHeld_ = true;
                holdChanged(input, true);
            }
            break;
        case SDL_KEYUP:
            if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE || e.key.keysym.sym == SDLK_AC_BACK)
                input.setBackReleased();
            if (e.key.keysym.sym == SDLK_SPACE && spaceHeld_) {
                spaceHeld_ = false;
                holdChanged(input, false);
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            if (!pad_) pad_ = SDL_GameControllerOpen(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // An added event carries a device index but a removed one an instance id, hence the
            // lookup before comparing.
            if (pad_ && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cdevice.which) {
                SDL_GameControllerClose(pad_);
                pad_ = nullptr;
                // A pad pulled out mid-burst must not leave the weapon firing.
                triggerHeld_ = padAHeld_ = false;
                holdChanged(input, false);
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
                const bool held = e.caxis.value > 16000;
                // The axis reports many values per pull: 17000 then 20000 is one press, and
                // without this check each would be a new tap.
                if (held == triggerHeld_) break;
                triggerHeld_ = held;
                holdChanged(input, held);
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_Y) shakeNext_ = true;
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A && !padAHeld_) {
                padAHeld_ = true;
                holdChanged(input, true);
            }
            break;
        case SDL_CONTROLLERBUTTONUP:
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B || e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK)
                input.setBackReleased();
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A && padAHeld_) {
                padAHeld_ = false;
                holdChanged(input, false);
            }
            break;
        default: break;
    }
}

}  // namespace rd
