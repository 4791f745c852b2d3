#include "platform/scroll.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"

namespace rd {

namespace {
constexpr float kRestEpsilon = 1e-5f;  // parts of the screen: closer than this counts as still
// Springing back lands on the end from this close: farther, each frame's step is still above
// kRestEpsilon, so the content is seen coming to rest once, at the end itself.
constexpr float kLandDistance = 1e-4f;
constexpr float kStopSpeed = 0.01f;  // parts of the screen per second: slower stops
constexpr float kRubberBand = 0.5f;  // content movement per finger movement beyond an end
constexpr float kOutOfView = -10.0f;
constexpr float kWheelStep = 0.08f;  // parts of the screen per wheel notch or arrow key   // where
                                     // a control outside the viewport is put, off screen

/// Springs `o` back towards `[lo, hi]` over about `elasticity` seconds; true when it was out.
bool springBack(float& o, float lo, float hi, float elasticity, float dt) {
    const float bound = o < lo ? lo : (o > hi ? hi : o);
    if (bound == o) return false;
    // Four time constants within `elasticity`: visibly back by then, never overshooting.
    const float keep = elasticity > 0.0f ? std::exp(-4.0f * dt / elasticity) : 0.0f;
    o = bound + (o - bound) * keep;
    if (std::fabs(o - bound) < kLandDistance) o = bound;
    return true;
}

float rubberBand(float o, float lo, float hi) {
    if (o < lo) return lo + (o - lo) * kRubberBand;
    if (o > hi) return hi + (o - hi) * kRubberBand;
    return o;
}
}  // namespace

void ScrollRect::describe(ClassBuilder<ScrollRect>& c) {
    c.field("content", &ScrollRect::content)
        .field("horizontal", &ScrollRect::horizontal)
        .field("vertical", &ScrollRect::vertical)
        .field("contentWidth", &ScrollRect::contentWidth, FieldRange::atLeast(0.0))
        .field("contentHeight", &ScrollRect::contentHeight, FieldRange::atLeast(0.0))
        .field("inertia", &ScrollRect::inertia)
        .field("decelerationRate", &ScrollRect::decelerationRate,
               FieldRange::atLeast(0.0).atMost(1.0))
        .field("elasticity", &ScrollRect::elasticity, FieldRange::atLeast(0.0))
        .field("onBeginDrag", &ScrollRect::onBeginDrag)
        .field("onEndDrag", &ScrollRect::onEndDrag)
        .field("interactable", &ScrollRect::interactable)
        .field("x", &ScrollRect::x)
        .field("y", &ScrollRect::y)
        .field("w", &ScrollRect::w)
        .field("h", &ScrollRect::h);
}

Vec3 ScrollRect::offset() const {
    return content ? content->localPosition() : Vec3{};
}

void ScrollRect::limits(float& minX, float& maxX, float& minY, float& maxY) const {
    maxX = authoredOffset_.x;
    minX = authoredOffset_.x - std::max(0.0f, contentWidth - w);
    maxY = authoredOffset_.y;
    minY = authoredOffset_.y - std::max(0.0f, contentHeight - h);
}

Vec3 ScrollRect::normalizedPosition() const {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    limits(minX, maxX, minY, maxY);
    const Vec3 o = offset();
    return {maxX > minX ? (maxX - o.x) / (maxX - minX) : 0.0f,
            maxY > minY ? (maxY - o.y) / (maxY - minY) : 0.0f, 0.0f};
}

void ScrollRect::setOffset(Vec3 o) {
    if (content) content->setLocalPosition(o);
}

void ScrollRect::scrollBy(float dx, float dy) {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    limits(minX, maxX, minY, maxY);
    Vec3 o = offset();
    if (horizontal) o.x = std::clamp(o.x + dx, minX, maxX);
    if (vertical) o.y = std::clamp(o.y + dy, minY, maxY);
    velocity_ = {};
    setOffset(o);
    place();
}

bool ScrollRect::authoredSize(const UiControl& c, float& w, float& h) const {
    for (const Placed& p : placed_)
        if (p.control == &c) {
            w = p.w;
            h = p.h;
            return true;
        }
    return false;
}

void ScrollRect::onCreate() {
    if (!content) return;
    authoredOffset_ = content->localPosition();
    lastOffset_ = authoredOffset_;
    for (UiControl* c : content->gameObject().getComponentsInChildren<UiControl>(true))
        placed_.push_back({c, c->x, c->y, c->w, c->h});
}

void ScrollRect::place() {
    const Vec3 moved = offset() - authoredOffset_;
    for (const Placed& p : placed_) {
        p.control->x = p.x + moved.x;
        p.control->y = p.y + moved.y;
        const bool inView = contains(p.control->x + p.w / 2, p.control->y + p.h / 2);
        p.control->w = inView ? p.w : 0.0f;
        p.control->h = inView ? p.h : 0.0f;
        if (!inView) p.control->x = kOutOfView;  // nothing of it is drawn, not even a dot
    }
}

void ScrollRect::pointerDown(const Touch& t) {
    if (!interactable) return;
    finger_ = t.fingerId;
    pressX_ = t.x;
    pressY_ = t.y;
    startX_ = lastX_ = t.x;
    startY_ = lastY_ = t.y;
    pressOffset_ = offset();
    velocity_ = {};
}

bool ScrollRect::pastThreshold(float px, float py) const {
    return std::hypot(horizontal ? px - startX_ : 0.0f, vertical ? py - startY_ : 0.0f) >
           kDragThreshold;
}

bool ScrollRect::takesAsDrag(const Touch& t) const {
    // Asked before this frame's end-of-frame update moves the drag on: a finger past the
    // threshold is a drag from now on, even one that lifts before the view saw it move.
    return finger_ >= 0 && t.fingerId == finger_ && (dragging_ || pastThreshold(t.x, t.y));
}

void ScrollRect::onLateUpdate() {
    if (!content) return;
    const float dt = time().unscaledDeltaTime();
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    limits(minX, maxX, minY, maxY);

    const Touch* touch = nullptr;
    if (finger_ >= 0)
        for (const Touch& t : input().touches())
            if (t.fingerId == finger_) touch = &t;
    if (touch) {
        lastX_ = touch->x;
        lastY_ = touch->y;
    }
    if (finger_ >= 0 && (!touch || touch->phase == TouchPhase::Ended)) {
        finger_ = -1;
        if (dragging_) {
            dragging_ = false;
            engine().trace().event("drag").str("object", gameObject().name()).str("op", "end");
            invoke(onEndDrag);
        }
        touch = nullptr;
    }
    if (touch && !dragging_ && pastThreshold(touch->x, touch->y)) {
        dragging_ = true;
        // The drag starts from here, so the content does not jump by the threshold.
        pressX_ = touch->x;
        pressY_ = touch->y;
        pressOffset_ = offset();
        engine().trace().event("drag").str("object", gameObject().name()).str("op", "begin");
        invoke(onBeginDrag);
    }

    // The wheel over the view, or the arrow keys: a notch moves kWheelStep, within the ends.
    const Vec3 wheel = input().scrollDelta();
    const Vec3 at = input().scrollPoint();
    if ((wheel.x != 0.0f || wheel.y != 0.0f) && !dragging_ && (at.x < 0.0f || contains(at.x, at.y)))
        scrollBy(-wheel.x * kWheelStep, wheel.y * kWheelStep);

    Vec3 o = offset();
    if (dragging_ && touch) {
        const Vec3 before = o;
        if (horizontal) o.x = rubberBand(pressOffset_.x + (touch->x - pressX_), minX, maxX);
        if (vertical) o.y = rubberBand(pressOffset_.y + (touch->y - pressY_), minY, maxY);
        if (dt > 0.0f) {
            const Vec3 now = (o - before) * (1.0f / dt);
            velocity_ = velocity_ + (now - velocity_) * std::min(1.0f, dt * 10.0f);
        }
    } else if (dt > 0.0f) {
        const bool outX = horizontal && springBack(o.x, minX, maxX, elasticity, dt);
        const bool outY = vertical && springBack(o.y, minY, maxY, elasticity, dt);
        if (outX) velocity_.x = 0.0f;
        if (outY) velocity_.y = 0.0f;
        if (!inertia) velocity_ = {};
        const float keep = std::pow(decelerationRate, dt);
        velocity_ = velocity_ * keep;
        if (std::fabs(velocity_.x) < kStopSpeed) velocity_.x = 0.0f;
        if (std::fabs(velocity_.y) < kStopSpeed) velocity_.y = 0.0f;
        if (horizontal) o.x += velocity_.x * dt;
        if (vertical) o.y += velocity_.y * dt;
    }
    setOffset(o);
    place();

    const Vec3 step = o - lastOffset_;
    lastOffset_ = o;
    if (std::fabs(step.x) >= kRestEpsilon || std::fabs(step.y) >= kRestEpsilon) {
        moving_ = true;
    } else if (moving_ && !dragging_) {
        moving_ = false;
        engine()
            .trace()
            .event("scroll")
            .str("object", gameObject().name())
            .num("x", o.x)
            .num("y", o.y);
    }
}

}  // namespace rd
