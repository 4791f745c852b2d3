/*
 * Turns each frame's touches into presses and clicks on the enabled controls, and refits control
 * boxes when the screen changes between tall and wide. Controls join the Ui's list in onEnable and
 * leave it in onDisable, and the order of that list decides which one a touch hits. processFrame
 * finds the control under each touch, press records the hold, and a touch that ends over the
 * control it pressed becomes a click. Clicks run last through activate, which updates the control
 * and hands its bound calls to Ui::invoke.
 */
#include "platform/ui.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/base/quote.h"
#include "platform/app.h"

namespace rd {

// --- UiControl --------------------------------------------------------------------------------

bool UiControl::contains(float px, float py) const {
    // clip holds x, y, width and height. A clipped control can be hit only where this rectangle
    // and its own box overlap, edges included.
    if (clipped && !(px >= clip[0] && px <= clip[0] + clip[2] && py >= clip[1] &&
                     py <= clip[1] + clip[3]))
        return false;
    // The size test matters because the edges are inclusive: a box of zero size would otherwise be
    // hit exactly at its corner.
    return w > 0.0f && h > 0.0f && px >= x && px <= x + w && py >= y && py <= y + h;
}

void UiControl::layOut(bool wide) {
    // Without a wide box, the control keeps its one box in both orientations.
    if (wideW <= 0.0f || wideH <= 0.0f) return;
    // The tall box is saved once, before the first overwrite. Saving it again while the wide box
    // is in place would lose the tall one.
    if (!laidOut_) {
        tall_[0] = x, tall_[1] = y, tall_[2] = w, tall_[3] = h;
        laidOut_ = true;
    }
    x = wide ? wideX : tall_[0];
    y = wide ? wideY : tall_[1];
    w = wide ? wideW : tall_[2];
    h = wide ? wideH : tall_[3];
}

void UiControl::onEnable() {
    // onScreenSize reaches only listed controls, so one that was disabled during a change of
    // orientation catches up here.
    layOut(ui().wide());
    ui().add(this);
}

void UiControl::onDisable() {
    ui().remove(this);
    // Ui::remove leaves the selection alone, so it is cleared here to keep it from pointing at a
    // control no longer listed.
    if (ui().selected() == this) ui().setSelected(nullptr);
}

void UiControl::invoke(const std::vector<CallBinding>& calls) { ui().invoke(calls); }

Trace* UiControl::trace() const { return &engine().trace(); }

// Gives the visible part of the box. With x = 10, w = 50 and a clip from 40 to 100, the result
// starts at 40 and is min(60, 100) - 40 = 20 wide. Without overlap the size is 0, not negative.
void UiControl::shownBox(float box[4]) const {
    if (!clipped) {
        box[0] = x, box[1] = y, box[2] = w, box[3] = h;
        return;
    }
    const float x0 = std::max(x, clip[0]), y0 = std::max(y, clip[1]);
    const float x1 = std::min(x + w, clip[0] + clip[2]), y1 = std::min(y + h, clip[1] + clip[3]);
    box[0] = x0;
    box[1] = y0;
    box[2] = std::max(0.0f, x1 - x0);
    box[3] = std::max(0.0f, y1 - y0);
}

// --- Toggle -----------------------------------------------------------------------------------

void Toggle::describe(ClassBuilder<Toggle>& c) {
    c.field("isOn", &Toggle::isOn)
        .field("interactable", &Toggle::interactable)
        .field("label", &Toggle::label)
        .field("onValueChanged", &Toggle::onValueChanged);
    describeBox(c);
}

// Does not run onValueChanged; activate does that, so a bound call may set a toggle without
// setting off that toggle's own calls.
void Toggle::setIsOn(bool on) {
    if (on == isOn) return;
    isOn = on;
    trace()->event("toggle").str("object", gameObject().name()).boolean("on", isOn).boolean("enabled", interactable);
}

void Toggle::setInteractable(bool on) {
    if (on == interactable) return;
    interactable = on;
    trace()->event("toggle").str("object", gameObject().name()).boolean("on", isOn).boolean("enabled", interactable);
}

void Toggle::activate() {
    if (!interactable) return;
    // The state flips before the calls run, so they see the new value.
    setIsOn(!isOn);
    invoke(onValueChanged);
}

// --- Button -----------------------------------------------------------------------------------

void Button::describe(ClassBuilder<Button>& c) {
    c.field("interactable", &Button::interactable)
        .field("label", &Button::label)
        .field("sprite", &Button::sprite)
        .field("detail", &Button::detail)
        .field("onClick", &Button::onClick);
    describeBox(c);
}

void Button::setSprite(std::string name) {
    if (name == sprite) return;
    sprite = std::move(name);
    trace()->event("sprite").str("object", gameObject().name()).str("sprite", sprite);
}

void Button::activate() {
    if (!interactable) return;
    // Traced before the calls, so the click precedes the events they cause.
    trace()->event("click").str("object", gameObject().name());
    invoke(onClick);
}

// --- Slider -----------------------------------------------------------------------------------

void Slider::describe(ClassBuilder<Slider>& c) {
    c.field("value", &Slider::value)
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("interactable", &Slider::interactable)
        .field("onValueChanged", &Slider::onValueChanged);
    describeBox(c);
}

void Slider::setValue(float v) {
    // std::clamp needs its bounds in order, so they are sorted first: with minValue 10 and
    // maxValue 0, a v of 12 becomes 10.
    const float clamped = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (clamped == value) return;
    value = clamped;
    trace()->event("slider").str("object", gameObject().name()).num("value", value);
}

// --- TextLabel, Image -------------------------------------------------------------------------

void TextLabel::describe(ClassBuilder<TextLabel>& c) {
    c.field("text", &TextLabel::text)
        .field("style", &TextLabel::style)
        .field("color", &TextLabel::color);
    describeBox(c);
}

void TextLabel::setText(std::string_view t) {
    if (t == text) return;
    text = std::string(t);
    trace()->event("label").str("object", gameObject().name()).str("text", text);
}

// "body" and unknown styles both end in the last return. A new style must be added here and to the
// check in onCreate, or it is reported as unknown.
TextRole TextLabel::role() const {
    if (style == "title") return TextRole::Title;
    if (style == "readout") return TextRole::ReadOut;
    if (style == "display") return TextRole::Display;
    return TextRole::Body;
}

void TextLabel::onCreate() {
    if (style != "title" && style != "body" && style != "readout" && style != "display")
        log().error("TextLabel on " + quote(gameObject().path()) + ": unknown style " + quote(style) +
                    " (title, body, readout, display); it is drawn as body text");
}

void Image::describe(ClassBuilder<Image>& c) {
    c.field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .field("raycastTarget", &Image::raycastTarget);
    describeBox(c);
}

// --- Ui ---------------------------------------------------------------------------------------

void Ui::onScreenSize(int width, int height) {
    // A square screen counts as tall.
    const bool wide = width > height;
    if (wide == wide_) return;
    wide_ = wide;
    for (UiControl* c : controls_) c->layOut(wide_);
}

// A control already listed keeps its place. One that was removed and added again goes to the end,
// where hitTest looks first.
void Ui::add(UiControl* c) {
    if (std::find(controls_.begin(), controls_.end(), c) == controls_.end()) controls_.push_back(c);
}

// Drops the control's pending presses too, since they hold bare pointers. clicked_ needs no
// cleaning because processFrame looks each entry up in controls_ before activating it.
void Ui::remove(UiControl* c) {
    std::erase(controls_, c);
    std::erase_if(queued_, [&](const Press& p) { return p.control == c; });
    std::erase_if(forced_, [&](const Press& p) { return p.control == c; });
    std::erase_if(held_, [&](const Press& p) { return p.control == c; });
}

void Ui::invoke(const std::vector<CallBinding>& calls) {
    if (calls.empty()) return;
    // Each nesting depth has its own copy of the calls, so the caller's list may change while they
    // run. An outer invoke uses level 0 and one made from within its calls uses level 1; the
    // levels are kept for reuse.
    if (invokeDepth_ == invoking_.size()) invoking_.emplace_back();
    // By index: a nested call may add a level, which moves the copies (not their contents).
    const std::size_t level = invokeDepth_++;
    invoking_[level].assign(calls.begin(), calls.end());  // reuses the strings' storage too
    for (std::size_t i = 0; i < invoking_[level].size(); ++i) {
        const CallBinding& b = invoking_[level][i];
        if (b.target) b.target->call(b.method, b.arg);
    }
    --invokeDepth_;
}

UiControl* Ui::hitTest(float px, float py) const {
    // Later controls are drawn on top, so they are hit first.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if ((*it)->receivesInput() && (*it)->contains(px, py)) return *it;
    return nullptr;
}

bool Ui::isPointerOverControl(int fingerId) const {
    return std::find(overFingers_.begin(), overFingers_.end(), fingerId) != overFingers_.end();
}

// Overrides the hit test for this finger in the next processFrame only.
void Ui::pressThisFrame(UiControl* control, int fingerId) { queued_.push_back({control, fingerId}); }

namespace {
bool liesOn(const GameObject& o, const GameObject& below) {
    for (const GameObject* p = &o; p; p = p->parent())
        if (p == &below) return true;
    return false;
}
}  // namespace

// Starts a hold, replacing any earlier one of the same finger, so that processFrame finds at most
// one per finger. pointerDown goes to the target and to controls on its ancestors, even when the
// target is greyed out. It must not add or remove controls, as controls_ is being walked.
void Ui::press(const Touch& t, UiControl* target) {
    std::erase_if(held_, [&](const Press& p) { return p.fingerId == t.fingerId; });
    if (target)
        for (UiControl* c : controls_)
            if (liesOn(target->gameObject(), c->gameObject())) c->pointerDown(t);
    // A greyed-out control still takes the touch, but like a touch away from every control
    // it selects nothing: a stale selection would hold the weapon's fire back.
    if (target && target->interactable) {
        selected_ = target;
        held_.push_back({target, t.fingerId});
    } else {
        selected_ = nullptr;
    }
}

// Asks every listed control, not just the held one, so a control around a button can claim the
// drag.
bool Ui::draggedAway(const Touch& t) const {
    return std::any_of(controls_.begin(), controls_.end(),
                       [&](const UiControl* c) { return c->takesAsDrag(t); });
}

void Ui::processFrame(const Input& input) {
    overFingers_.clear();
    clicked_.clear();
    forced_.assign(queued_.begin(), queued_.end());  // not swapped: each keeps its own room
    queued_.clear();
    // A press whose touch went without being seen to lift ends without a click.
    std::erase_if(held_, [&](const Press& p) {
        return std::none_of(input.touches().begin(), input.touches().end(),
                            [&](const Touch& t) { return t.fingerId == p.fingerId; });
    });
    for (const Touch& t : input.touches()) {
        UiControl* target = nullptr;
        bool forced = false;
        // The last press queued for a finger wins. The separate flag lets a queued null control
        // count as well: the touch then hits nothing instead of falling back to hitTest.
        for (const Press& p : forced_)
            if (p.fingerId == t.fingerId) {
                target = p.control;
                forced = true;
            }
        if (!forced) target = hitTest(t.x, t.y);
        if (target) overFingers_.push_back(t.fingerId);
        // Comes before the hold is looked up, so a touch that went down and ended within one frame
        // still clicks in it.
        if (t.wentDown) press(t, target);
        auto held = std::find_if(held_.begin(), held_.end(),
                                 [&](const Press& p) { return p.fingerId == t.fingerId; });
        if (held == held_.end()) continue;
        // Stays set until the hold ends, so dragging back does not bring the click back.
        if (!held->cancelled && draggedAway(t)) held->cancelled = true;
        if (t.phase != TouchPhase::Ended) continue;
        if (!held->cancelled && held->control == target) clicked_.push_back(target);
        held_.erase(held);
    }
    forced_.clear();
    // Activate after the walk: an operation may change the set of controls.
    for (UiControl* c : clicked_)
        if (std::find(controls_.begin(), controls_.end(), c) != controls_.end()) c->activate();
}

}  // namespace rd
