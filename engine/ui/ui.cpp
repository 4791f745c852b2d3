#include "platform/ui.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace rd {

// --- UiControl --------------------------------------------------------------------------------

bool UiControl::contains(float px, float py) const {
    return w > 0.0f && h > 0.0f && px >= x && px <= x + w && py >= y && py <= y + h;
}

void UiControl::onEnable() { ui().add(this); }

void UiControl::onDisable() {
    ui().remove(this);
    if (ui().selected() == this) ui().setSelected(nullptr);
}

void UiControl::invoke(const std::vector<CallBinding>& calls) { ui().invoke(calls); }

Trace* UiControl::trace() const { return &engine().trace(); }

// --- Toggle -----------------------------------------------------------------------------------

void Toggle::describe(ClassBuilder<Toggle>& c) {
    c.field("isOn", &Toggle::isOn)
        .field("interactable", &Toggle::interactable)
        .field("label", &Toggle::label)
        .field("onValueChanged", &Toggle::onValueChanged)
        .field("x", &Toggle::x).field("y", &Toggle::y).field("w", &Toggle::w).field("h", &Toggle::h);
}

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
    setIsOn(!isOn);
    invoke(onValueChanged);
}

// --- Button -----------------------------------------------------------------------------------

void Button::describe(ClassBuilder<Button>& c) {
    c.field("interactable", &Button::interactable)
        .field("label", &Button::label)
        .field("sprite", &Button::sprite)
        .field("onClick", &Button::onClick)
        .field("x", &Button::x).field("y", &Button::y).field("w", &Button::w).field("h", &Button::h);
}

void Button::setSprite(std::string name) {
    if (name == sprite) return;
    sprite = std::move(name);
    trace()->event("sprite").str("object", gameObject().name()).str("sprite", sprite);
}

void Button::activate() {
    if (!interactable) return;
    trace()->event("click").str("object", gameObject().name());
    invoke(onClick);
}

// --- Slider -----------------------------------------------------------------------------------

void Slider::describe(ClassBuilder<Slider>& c) {
    c.field("value", &Slider::value)
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("interactable", &Slider::interactable)
        .field("onValueChanged", &Slider::onValueChanged)
        .field("x", &Slider::x).field("y", &Slider::y).field("w", &Slider::w).field("h", &Slider::h);
}

void Slider::setValue(float v) {
    const float clamped = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (clamped == value) return;
    value = clamped;
    trace()->event("slider").str("object", gameObject().name()).num("value", value);
}

// --- TextLabel, Image -------------------------------------------------------------------------

void TextLabel::describe(ClassBuilder<TextLabel>& c) {
    c.field("text", &TextLabel::text)
        .field("fontSize", &TextLabel::fontSize, FieldRange::atLeast(0).atMost(1))
        .field("color", &TextLabel::color)
        .field("x", &TextLabel::x).field("y", &TextLabel::y).field("w", &TextLabel::w).field("h", &TextLabel::h);
}

void TextLabel::setText(std::string_view t) {
    if (t == text) return;
    text = std::string(t);
    trace()->event("label").str("object", gameObject().name()).str("text", text);
}

void Image::describe(ClassBuilder<Image>& c) {
    c.field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .field("raycastTarget", &Image::raycastTarget)
        .field("x", &Image::x).field("y", &Image::y).field("w", &Image::w).field("h", &Image::h);
}

// --- Ui ---------------------------------------------------------------------------------------

void Ui::add(UiControl* c) {
    if (std::find(controls_.begin(), controls_.end(), c) == controls_.end()) controls_.push_back(c);
}

void Ui::remove(UiControl* c) {
    std::erase(controls_, c);
    std::erase_if(queued_, [&](const Press& p) { return p.control == c; });
    std::erase_if(forced_, [&](const Press& p) { return p.control == c; });
    std::erase_if(held_, [&](const Press& p) { return p.control == c; });
}

void Ui::invoke(const std::vector<CallBinding>& calls) {
    if (calls.empty()) return;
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

void Ui::pressThisFrame(UiControl* control, int fingerId) { queued_.push_back({control, fingerId}); }

namespace {
bool liesOn(const GameObject& o, const GameObject& below) {
    for (const GameObject* p = &o; p; p = p->parent())
        if (p == &below) return true;
    return false;
}
}  // namespace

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
        for (const Press& p : forced_)
            if (p.fingerId == t.fingerId) {
                target = p.control;
                forced = true;
            }
        if (!forced) target = hitTest(t.x, t.y);
        if (target) overFingers_.push_back(t.fingerId);
        if (t.wentDown) press(t, target);
        auto held = std::find_if(held_.begin(), held_.end(),
                                 [&](const Press& p) { return p.fingerId == t.fingerId; });
        if (held == held_.end()) continue;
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
