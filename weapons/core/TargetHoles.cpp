#include "weapons/core/TargetHoles.h"

#include <cmath>

#include "engine/core/engine.h"
#include "platform/app.h"
#include "platform/visual.h"

namespace rd {

void TargetHoles::describe(ClassBuilder<TargetHoles>& c) {
    c.field("art", &TargetHoles::art)
        .field("hole", &TargetHoles::hole)
        .field("scorch", &TargetHoles::scorch)
        .field("capacity", &TargetHoles::capacity, FieldRange::count(1).atMost(kMaxMarks))
        .field("radius", &TargetHoles::radius, FieldRange::atLeast(0))
        .field("layer", &TargetHoles::layer)
        .method("Clear", &TargetHoles::Clear);
}

void TargetHoles::onCreate() {
    // Made once with the screen: a hit only moves a mark and shows it.
    marks_.reserve(static_cast<std::size_t>(capacity));
    for (int i = 0; i < capacity; ++i) {
        GameObject* o = engine().createObject("Mark", &gameObject());
        if (!o) break;
        const auto sprite = [&](const std::string& part) {
            Sprite* s = o->addComponent<Sprite>();
            s->art = art;
            s->part = part;
            s->layer = layer;
            s->hidden = true;
            return s;
        };
        Sprite* h = sprite(hole);
        Sprite* s = sprite(scorch);
        marks_.push_back({&o->transform(), h, s});
    }
}

void TargetHoles::hit(float right, float up, float size, bool scorched) {
    if (marks_.empty()) return;
    // A shot that strays past the reach still lands on its edge: the board takes every round.
    const float d2 = right * right + up * up;
    if (d2 > 1.0f) {
        const float k = 1.0f / std::sqrt(d2);
        right *= k;
        up *= k;
    }
    Mark& m = marks_[next_];
    next_ = (next_ + 1) % marks_.size();
    if (m.hole->hidden && m.scorch->hidden) ++shown_;
    m.transform->setLocalPosition({0.0f, up * radius, right * radius});
    m.transform->setLocalScale({size, size, size});
    m.hole->hidden = scorched;
    m.scorch->hidden = !scorched;
}

void TargetHoles::Clear() {
    for (Mark& m : marks_) m.hole->hidden = m.scorch->hidden = true;
    next_ = 0;
    shown_ = 0;
}

void TargetHit::describe(ClassBuilder<TargetHit>& c) {
    c.field("target", &TargetHit::target)
        .field("spread", &TargetHit::spread, FieldRange::atLeast(0))
        .field("pellets", &TargetHit::pellets, FieldRange::count(1).atMost(TargetHoles::kMaxMarks))
        .field("patternSpread", &TargetHit::patternSpread, FieldRange::atLeast(0))
        .field("holeSize", &TargetHit::holeSize, FieldRange::above(0))
        .field("scorch", &TargetHit::scorch);
}

void TargetHit::inDisc(float& x, float& y) const {
    // Square to disc by rejection: no trigonometry, so every build lands the same marks. Past
    // a few misses (rare) the last point is pulled in to the rim.
    for (int i = 0; i < 8; ++i) {
        x = random().range(-1.0f, 1.0f);
        y = random().range(-1.0f, 1.0f);
        if (x * x + y * y <= 1.0f) return;
    }
    x *= 0.7071f;
    y *= 0.7071f;
}

void TargetHit::onEnable() {
    if (!target) return;
    float aimX = 0.0f, aimY = 0.0f;
    inDisc(aimX, aimY);
    for (int i = 0; i < pellets; ++i) {
        float x = 0.0f, y = 0.0f;
        if (patternSpread > 0.0f) inDisc(x, y);
        target->hit(aimX * spread + x * patternSpread, aimY * spread + y * patternSpread, holeSize, scorch);
    }
}

}  // namespace rd
