// UI controls: toggles, buttons, sliders, text labels, images; hit testing and the selection.
//
// Controls sit in screen rectangles (x, y from the top left, w, h; all parts of the screen).
// Controls act as on a phone, when the finger lifts, not when it lands:
// - The press: when a touch begins on an interactable control, that control becomes the selected
//   one at once and the press is held for that finger. A touch that begins anywhere else, away
//   from every control or on one that is not interactable, clears the selection and presses
//   nothing. A control that is not interactable still takes the touch: the finger counts as
//   over a control. The selection stays after the finger lifts, until a touch begins elsewhere.
// - The click: when the finger lifts with the topmost control under it being the one it pressed,
//   that control is activated (a toggle flips and calls its bound operations, a button calls
//   its own) unless it has stopped being interactable. Sliding off and back on before lifting
//   still clicks; lifting anywhere else does nothing. A press and a lift that both come before
//   one frame are one click in that frame.
// - A drag cancels: a scroll view under the press (the control itself or one it lies on) that
//   takes the finger as a drag (moved past ScrollRect::kDragThreshold) cancels the press for
//   good, wherever the finger lifts. Scroll views see every press on them, their controls'
//   included, so a list can be dragged from its tiles.
// A new touch of a finger ends that finger's earlier press without a click, and so does a
// control that goes away (disabled, destroyed, its scene unloaded). All of this happens before
// any component's update in the frame. Setting a toggle's state from code calls nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/draw/type_scale.h"
#include "platform/display.h"
#include "platform/framework.h"

namespace rd {

class Input;
class Trace;
struct Touch;

class UiControl : public Component {
public:
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    /// The box on a screen wider than tall, where the design for a phone held upright would
    /// crowd what lies between the rows (a weapon): unset while wideW is 0. Ui::onScreenSize
    /// puts the box in force into x, y, w, h.
    float wideX = 0.0f, wideY = 0.0f, wideW = 0.0f, wideH = 0.0f;
    bool interactable = true;
    /// Set by a scroll view for the controls on its content: the control is seen and hit only
    /// inside the box (x, y, w, h) of `clip`.
    bool clipped = false;
    float clip[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    /// Adds x, y, w, h and the wide box to a control's fields.
    template <class T>
    static void describeBox(ClassBuilder<T>& c) {
        c.field("x", &T::x).field("y", &T::y).field("w", &T::w).field("h", &T::h);
        c.field("wideX", &T::wideX).field("wideY", &T::wideY).field("wideW", &T::wideW).field("wideH", &T::wideH);
    }
    /// Puts the wide box, or the box it was authored with, in force.
    void layOut(bool wide);

    bool contains(float px, float py) const;
    /// Where the control is seen and hit: its box (x, y, w, h) cut by its clip; no width or
    /// height when nothing of it shows.
    void shownBox(float box[4]) const;
    /// The click: a touch that pressed the control lifts over it.
    virtual void activate() {}
    /// A touch lands on the control or on a control that lies on it (its object's descendants),
    /// whether or not that one is interactable. Must not add or remove controls.
    virtual void pointerDown(const Touch&) {}
    /// Whether the control has taken this touch as a drag, which cancels the press it began.
    virtual bool takesAsDrag(const Touch&) const { return false; }
    /// Whether the control takes pointer input (labels and images do not).
    virtual bool receivesInput() const { return true; }

    void onEnable() override;
    void onDisable() override;

protected:
    void invoke(const std::vector<CallBinding>& calls);
    Trace* trace() const;

private:
    float tall_[4] = {};
    bool laidOut_ = false;
};

class Toggle : public UiControl {
public:
    static constexpr std::string_view kClassName = "Toggle";
    static void describe(ClassBuilder<Toggle>& c);

    bool isOn = false;
    std::string label;
    std::vector<CallBinding> onValueChanged;

    /// Sets the state without calling anything.
    void setIsOn(bool on);
    /// The enabled flag: a toggle that is not interactable ignores touches.
    void setInteractable(bool on);
    void activate() override;
};

class Button : public UiControl {
public:
    static constexpr std::string_view kClassName = "Button";
    static void describe(ClassBuilder<Button>& c);

    std::string label;
    std::string sprite;  // name of the picture shown, for the desktop
    /// A second line under a weapon tile's name (its facts); empty: none.
    std::string detail;
    std::vector<CallBinding> onClick;

    void setInteractable(bool on) { interactable = on; }
    void setSprite(std::string name);
    void activate() override;
};

class Slider : public UiControl {
public:
    static constexpr std::string_view kClassName = "Slider";
    static void describe(ClassBuilder<Slider>& c);

    float value = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    std::vector<CallBinding> onValueChanged;

    /// Sets the value (clamped) without calling anything.
    void setValue(float v);
};

class TextLabel : public UiControl {
public:
    static constexpr std::string_view kClassName = "TextLabel";
    static void describe(ClassBuilder<TextLabel>& c);

    std::string text;
    /// Its role on the type scale (engine/draw/type_scale.h): "title", "body", "readout" or "display" (a numeral read across the room).
    std::string style = "body";
    Vec3 color{1.0f, 1.0f, 1.0f};

    TextRole role() const;
    /// A style it does not know is reported (and the text drawn as body text).
    void onCreate() override;

    void setText(std::string_view t);
    bool receivesInput() const override { return false; }
};

class Image : public UiControl {
public:
    static constexpr std::string_view kClassName = "Image";
    static void describe(ClassBuilder<Image>& c);

    std::string sprite;
    Vec3 color{1.0f, 1.0f, 1.0f};
    bool raycastTarget = false;  // whether it blocks touches like a control

    bool receivesInput() const override { return raycastTarget; }
};

class Ui final : public ScreenSizeListener {
public:
    UiControl* selected() const { return selected_; }
    void setSelected(UiControl* c) { selected_ = c; }

    /// Whether the touch with this finger is over a control that takes pointer input.
    bool isPointerOverControl(int fingerId) const;
    /// The topmost control under (x, y) that takes pointer input, or null.
    UiControl* hitTest(float x, float y) const;

    /// Front-end side: in the coming frame the touch of `fingerId` is on `control`, wherever
    /// its position is: it lands there if it begins in that frame, and lifts over it if it lifts
    /// in that frame (the headless script presses controls by name). Later frames hit-test.
    void pressThisFrame(UiControl* control, int fingerId);
    /// Engine side: handles this frame's touches (phase 2 of the frame).
    void processFrame(const Input& input);

    /// The screen's shape, from the display's size (the engine makes this Ui its listener, so
    /// front ends give the size once, to Display::setScreenSize): on one wider than tall the
    /// controls with a wide box take it.
    void onScreenSize(int width, int height) override;
    bool wide() const { return wide_; }

    void add(UiControl* c);
    void remove(UiControl* c);
    const std::vector<UiControl*>& controls() const { return controls_; }
    void attachTrace(Trace* trace) { trace_ = trace; }
    Trace* trace() const { return trace_; }

    /// Calls each binding of `calls` in turn, from a copy: an operation may load a scene or
    /// change the bindings it was called through. The copies are kept, one per level of calls
    /// made from within calls, so that after the first time nothing is allocated.
    void invoke(const std::vector<CallBinding>& calls);

private:
    struct Press {
        UiControl* control;
        int fingerId;
        bool cancelled = false;  // a scroll view took the finger as a drag
    };
    void press(const Touch& t, UiControl* target);
    bool draggedAway(const Touch& t) const;

    std::vector<UiControl*> controls_;
    UiControl* selected_ = nullptr;
    std::vector<Press> queued_;        // pressThisFrame, for the coming frame
    std::vector<Press> forced_;        // the same, while the frame handles them
    std::vector<Press> held_;          // presses waiting for their finger to lift
    std::vector<UiControl*> clicked_;  // scratch of processFrame
    std::vector<int> overFingers_;  // fingers whose touch is over a control this frame
    std::vector<std::vector<CallBinding>> invoking_;  // invoke's copies, one per nesting level
    std::size_t invokeDepth_ = 0;
    Trace* trace_ = nullptr;
    bool wide_ = false;
};

}  // namespace rd
