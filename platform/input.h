// Input: touches, named buttons, the primary pointer, the back key and the accelerometer.
//
// Front ends (the desktop window, the headless script) set the state for a frame before it runs;
// game code reads it. "This frame" flags are cleared when the next frame begins.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace rd {

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
    int fingerId = 0;
    float x = 0.0f;  // screen position, 0..1 from the left
    float y = 0.0f;  // screen position, 0..1 from the top
    TouchPhase phase = TouchPhase::Began;
    /// Went down since the last frame. A touch that also lifted before the frame reads Ended
    /// with this set: a quick tap still lands, like a quick press of a button.
    bool wentDown = true;
};

/// Hears every change a front end makes to the input, in the order made (the desktop's
/// recorder writes them down as a script). Engine-side changes (endFrame) are not reported.
class InputListener {
public:
    virtual ~InputListener() = default;
    virtual void buttonSet(const std::string& name, bool held) = 0;
    virtual void touchedDown(int fingerId, float x, float y) = 0;
    virtual void touchedUp(int fingerId) = 0;
    virtual void pointerSet(bool down) = 0;
    virtual void backReleased() = 0;
    virtual void accelerationSet(Vec3 a) = 0;
    virtual void scrolled(float dx, float dy, float x, float y) = 0;
};

class Input {
public:
    int touchCount() const { return static_cast<int>(touches_.size()); }
    /// The i-th touch; call only below touchCount().
    const Touch& touch(int i) const { return touches_.at(static_cast<std::size_t>(i)); }
    const std::vector<Touch>& touches() const { return touches_; }

    /// Whether the named button is held ("Fire1"). A press that began and ended between two
    /// frames reads as held for the next frame, so a quick click is one tap, never lost. After
    /// a scene change a button held from before reads as not held until it has been let go
    /// once: the press that chose a screen does not fire its weapon.
    bool button(std::string_view name) const;
    /// Whether the primary pointer button went down this frame.
    bool pointerDown() const { return pointerDown_; }
    bool pointerHeld() const { return pointerHeld_; }
    /// Whether the back key was released this frame.
    bool backReleased() const { return backReleased_; }
    /// The mouse wheel (or the arrow keys) this frame, in notches: x to the right, y away from
    /// the player; and where the pointer was, (-1, -1) for keys.
    Vec3 scrollDelta() const { return scrollDelta_; }
    Vec3 scrollPoint() const { return scrollPoint_; }
    /// Acceleration in units of standard gravity; a phone at rest reads (0, 0, -1).
    Vec3 acceleration() const { return acceleration_; }

    // Front-end side.
    /// Engine side, after each frame: clears the per-frame flags, ages touch phases and drops
    /// touches that ended.
    void endFrame();
    void setButton(std::string name, bool held);
    /// Engine side, when a new scene becomes active: every button held now reads as not held
    /// until it is released.
    void holdUntilReleased();
    /// A finger goes down (or, already down, moves) at (x, y).
    void touchDown(int fingerId, float x, float y);
    /// The finger lifts: its touch reads Ended for the next frame, then is gone. One that went
    /// down since the last frame keeps `wentDown`, so the frame sees the tap whole.
    void touchUp(int fingerId);
    void setPointerDown() {
        pointerDown_ = true;
        pointerHeld_ = true;
        if (listener_) listener_->pointerSet(true);
    }
    void setPointerUp() {
        pointerHeld_ = false;
        if (listener_) listener_->pointerSet(false);
    }
    void setBackReleased() {
        backReleased_ = true;
        if (listener_) listener_->backReleased();
    }
    void setAcceleration(Vec3 a) {
        acceleration_ = a;
        if (listener_) listener_->accelerationSet(a);
    }
    void addScroll(float dx, float dy, float x, float y) {
        scrollDelta_ += Vec3{dx, dy, 0.0f};
        scrollPoint_ = {x, y, 0.0f};
        if (listener_) listener_->scrolled(dx, dy, x, y);
    }
    /// Attaches the listener (not owned); null detaches it.
    void setListener(InputListener* listener) { listener_ = listener; }

private:
    std::vector<Touch> touches_;
    struct ButtonState {
        bool held = false;
        bool pressed = false;  // went down since the last frame began
        bool carried = false;  // held across a scene change, not yet let go
    };
    std::map<std::string, ButtonState, std::less<>> buttons_;
    bool pointerDown_ = false;
    bool pointerHeld_ = false;
    bool backReleased_ = false;
    Vec3 acceleration_{0.0f, 0.0f, -1.0f};
    Vec3 scrollDelta_{};
    Vec3 scrollPoint_{-1.0f, -1.0f, 0.0f};
    InputListener* listener_ = nullptr;
};

}  // namespace rd
