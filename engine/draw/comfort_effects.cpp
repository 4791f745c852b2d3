#include "engine/draw/comfort_effects.h"

#include <algorithm>
#include <cmath>

#include "platform/framework.h"
#include "platform/projection.h"
#include "platform/tween.h"

namespace rd {

namespace {

// The glow of held flashes: its peak, how fast it may rise and fall (opacity per second), and
// how long it keeps rising after a flash. At 60 frames a second it moves by at most 0.02 a
// frame; a single shot rises for kHold and takes about half a second to die away, so even fast
// taps merge into one glow instead of blinking.
constexpr float kGlowPeak = 0.35f;
constexpr float kGlowRise = 1.2f;
constexpr float kGlowFall = 0.6f;
constexpr float kHold = 0.15f;
// A light screen fade moves by at most this opacity a second.
constexpr float kFadeRate = 0.15f;

float approach(float value, float target, float up, float down) {
    if (target > value) return std::min(target, value + up);
    return std::max(target, value - down);
}

DrawCommand& layer(DrawList& list, DrawOp op, Layer which, std::uint8_t flags = 0) {
    DrawCommand& c = list.add(op);
    c.tag = static_cast<std::uint8_t>(which);
    c.flags = flags;
    return c;
}

void composite(DrawList& list, Layer which, std::uint8_t part, Blend blend) {
    DrawCommand& c = layer(list, DrawOp::LayerComposite, which);
    c.color.a = part;
    c.blend = blend;
}

}  // namespace

void ComfortEffects::beginPicture(double realSeconds, float pixelsPerUnit, const void* scene) {
    dt_ = lastSeconds_ < 0.0
              ? 0.0f
              : static_cast<float>(std::clamp(realSeconds - lastSeconds_, 0.0, 0.25));
    lastSeconds_ = realSeconds;
    // Held flashes are the art's at one scene and scale: let go of them on a change.
    if (scene != scene_ || std::abs(pixelsPerUnit - pixelsPerUnit_) > pixelsPerUnit_ * 1e-4f) {
        heldCount_ = 0;
        glow_ = 0.0f;
        holdLeft_ = 0.0f;
    }
    scene_ = scene;
    pixelsPerUnit_ = pixelsPerUnit;
    if (wanted_ > 0.0f) holdLeft_ = kHold;
    const float target = holdLeft_ > 0.0f ? kGlowPeak : 0.0f;
    holdLeft_ = std::max(0.0f, holdLeft_ - dt_);
    glow_ = approach(glow_, target, kGlowRise * dt_, kGlowFall * dt_);
    if (glow_ <= 0.0f && wanted_ <= 0.0f) heldCount_ = 0;
    wanted_ = 0.0f;
}

void ComfortEffects::flash(const DrawList& list, const DrawCommand& part, float alpha) {
    if (alpha <= 0.0f) return;
    wanted_ = std::max(wanted_, alpha);
    const std::string_view document = list.string(part.text), id = list.string(part.text2);
    // One look of one flash at one size is one flash, wherever it is.
    const auto scale = [](const Affine& t) { return std::hypot(t.a, t.b) + std::hypot(t.c, t.d); };
    for (std::size_t i = 0; i < heldCount_; ++i)
        if (held_[i].document == document && held_[i].part == id &&
            std::abs(scale(held_[i].command.transform) - scale(part.transform)) <=
                1e-3f * scale(part.transform))
            return;
    // A burst keeps the flashes it began with: another star, or the weapon kicked a little
    // further, would make the glow itself flicker.
    if ((heldCount_ < kMaxHeld && glow_ <= 0.0f) || heldCount_ == 0) {
        Held& h = held_[heldCount_++];
        h.document.assign(document);
        h.part.assign(id);
        h.command = part;
    }
}

void ComfortEffects::drawFlashes(DrawList& list) const {
    if (glow_ <= 0.0f) return;
    for (std::size_t i = 0; i < heldCount_; ++i) {
        const Held& h = held_[i];
        DrawCommand c = h.command;
        c.text = list.addString(h.document);
        c.text2 = list.addString(h.part);
        c.blend = Blend::Add;
        c.color.a = toByte(glow_);
        list.commands.push_back(c);
    }
}

void ComfortEffects::drawFades(DrawList& list, const std::vector<std::pair<Vec3, float>>& fades) {
    const float W = static_cast<float>(list.width), H = static_cast<float>(list.height);
    float lightWanted = 0.0f;
    for (const auto& [color, alpha] : fades) {
        const float luma = 0.2126f * color.x + 0.7152f * color.y + 0.0722f * color.z;
        if (!reducedFlashing || luma < 0.5f) {
            list.rect(0, 0, W, H,
                      rgba(color.x, color.y, color.z,
                           alpha));  // a dark fade darkens; only light ones flash
            continue;
        }
        if (alpha > lightWanted) {
            lightWanted = alpha;
            fadeColor_ = color;
        }
    }
    if (!reducedFlashing) return;
    // The light fade, slower and dimmer; it dies away slowly after the game's fade has ended.
    fadeShown_ =
        approach(fadeShown_, std::min(lightWanted, kFadeCap), kFadeRate * dt_, kFadeRate * dt_);
    if (fadeShown_ > 0.0f)
        list.rect(0, 0, W, H, rgba(fadeColor_.x, fadeColor_.y, fadeColor_.z, fadeShown_));
}

std::uint8_t ComfortEffects::easing(bool fresh) const {
    // An exponential approach: a pixel moves by this part of the way a frame, so by at most
    // kFlashStep of full brightness. Slower in time at low frame rates, never faster a frame.
    const float part = fresh ? 1.0f : std::min(kFlashStep, 1.0f - std::exp(-dt_ / 0.16f));
    return static_cast<std::uint8_t>(std::clamp(part, 0.0f, 1.0f) * 255.0f);
}

bool ComfortEffects::beginLight(DrawList& list) {
    if (!reducedFlashing || list.width <= 0 || list.height <= 0) {
        lightFresh_ = true;
        return false;
    }
    if (!lightMade_ || list.width != lightW_ || list.height != lightH_) {
        lightMade_ = true;
        lightW_ = list.width;
        lightH_ = list.height;
        lightFresh_ = true;
        lightDrawn_ = false;
    }
    layer(list, DrawOp::LayerBegin, Layer::Light, lightDrawn_ ? 0 : kClear);
    lightDrawn_ = true;
    return true;
}

void ComfortEffects::endLight(DrawList& list) {
    layer(list, DrawOp::LayerEnd, Layer::Light);
}

void ComfortEffects::drawLight(DrawList& list) {
    if (!reducedFlashing || !lightMade_) return;
    if (!lightDrawn_) {  // no light this picture: the layer dies away from what it showed
        layer(list, DrawOp::LayerBegin, Layer::Light, kClear);
        layer(list, DrawOp::LayerEnd, Layer::Light);
    }
    composite(list, Layer::Light, easing(lightFresh_), Blend::Add);
    lightFresh_ = false;
    lightDrawn_ = false;
}

bool ComfortEffects::beginWorld(DrawList& list, bool perspective) {
    if (!reducedFlashing || !perspective || list.width <= 0 || list.height <= 0) {
        steadyFresh_ = true;
        return false;
    }
    if (list.width != worldW_ || list.height != worldH_) {
        worldW_ = list.width;
        worldH_ = list.height;
        steadyFresh_ = true;
    }
    layer(list, DrawOp::LayerBegin, Layer::World);
    return true;
}

void ComfortEffects::endWorld(DrawList& list) {
    layer(list, DrawOp::LayerEnd, Layer::World);
    composite(list, Layer::World, easing(steadyFresh_), Blend::None);
    steadyFresh_ = false;
}

void ComfortEffects::cameraPose(const PerspectiveCamera& camera, Vec3& position, Quat& rotation) {
    const Transform& t = camera.transform();
    position = t.position();
    rotation = t.rotation();
    // A shaking horizon flickers like a flash: reduced flashing holds the camera still too.
    if (!noShake && !reducedFlashing) {
        haveRest_ = false;
        return;
    }
    bool shaking = false;
    for (const auto& c : camera.gameObject().components())
        if (const auto* tw = dynamic_cast<const Tween*>(c.get()))
            if ((!tw->target || tw->target == &t) && tw->kind.rfind("shake", 0) == 0 &&
                tw->state() == Tween::State::Moving)
                shaking = true;
    if (shaking && haveRest_) {
        position = restPosition_;
        rotation = restRotation_;
        return;
    }
    if (!shaking) {
        haveRest_ = true;
        restPosition_ = position;
        restRotation_ = rotation;
    }
}

}  // namespace rd
