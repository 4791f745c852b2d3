#include "engine/draw/scene_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <typeinfo>

#include "engine/core/engine.h"
#include "engine/base/files.h"
#include "engine/draw/seven_segment.h"
#include "platform/ads.h"
#include "platform/destruction.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/projection.h"
#include "platform/scroll.h"
#include "platform/segment_display.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/visual.h"

namespace rd {

namespace {
// The screen shape the scenes' controls are laid out for (a phone held upright).
constexpr float kDesignWidth = 450.0f;
constexpr float kDesignHeight = 800.0f;
constexpr std::size_t kMaxPicturesBytes = 1u << 20;

Rgba colour(Vec3 c, float alpha = 1.0f) {
    return rgba(c.x, c.y, c.z, alpha);
}

// A label's band under a weapon's picture on its button, in pixels of the button's box.
float captionBand(float w, float h) {
    return std::min(h * 0.3f, w * 0.2f);
}

template <typename Map>
bool isPicture(const Map& pictures, const std::string& sprite) {
    return pictures.find(sprite) != pictures.end();
}

/// A plain colour over the whole screen: what was drawn before it is not on the screen.
template <typename Map>
bool coversTheScreen(const UiControl& c, const Map& pictures) {
    const auto* img = dynamic_cast<const Image*>(&c);
    return img && !isPicture(pictures, img->sprite) && c.x <= 0.0f && c.y <= 0.0f &&
           c.x + c.w >= 1.0f && c.y + c.h >= 1.0f;
}

// FNV-1a, folding in what a layout's label sizes depend on.
void mix(std::uint64_t& h, std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) {
        h ^= v & 0xffu;
        h *= 1099511628211ull;
    }
}

/// Camera space: x right, y up, z away from the eye.
struct Eye {
    Vec3 position;
    Quat inverse;
    float focal = 1.0f;  // pixels at one metre
    float cx = 0.0f, cy = 0.0f;
    float nearPlane = 0.3f;

    Vec3 toCamera(Vec3 world) const { return inverse.rotate(world - position); }
    DrawPoint screen(Vec3 cam) const {
        return {cx + focal * cam.x / cam.z, cy - focal * cam.y / cam.z};
    }
};

/// An interpolated rigid body is drawn between its last two fixed steps: `alpha` of the way
/// from the step before to the last one (the engine keeps only the last pose and the velocity
/// that led to it).
Vec3 interpolationShift(const GameObject& o, float alpha, float step) {
    for (const GameObject* g = &o; g; g = g->parent())
        if (const auto* b = g->getComponent<RigidBody>()) {
            if (b->interpolation != RigidBody::Interpolation::Interpolate || b->isKinematic)
                return {};
            return b->velocity() * (-step * (1.0f - alpha));
        }
    return {};
}

/// The outline of `s` in its own plane, through `at(x, y)`, with `ellipseSides` for an ellipse.
template <typename At>
void outline(const Shape& s, int ellipseSides, At&& at) {
    if (s.kind == "polygon" || s.kind == "line") {
        for (Vec3 p : s.points) at(p.x, p.y);
    } else if (s.kind == "ellipse") {
        for (int i = 0; i < ellipseSides; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(ellipseSides);
            at(0.5f * s.size.x * std::cos(a), 0.5f * s.size.y * std::sin(a));
        }
    } else {
        const float hw = 0.5f * s.size.x, hh = 0.5f * s.size.y;
        at(-hw, -hh);
        at(hw, -hh);
        at(hw, hh);
        at(-hw, hh);
    }
}

/// The points from `first` on as a filled outline, or as lines for a line shape; none for an
/// outline that encloses nothing.
void shapeCommand(DrawList& list, const Shape& s, std::size_t first) {
    const std::size_t count = list.points.size() - first;
    const bool line = s.kind == "line";
    if (count < (line ? 2u : 3u)) {
        list.points.resize(first);
        return;
    }
    DrawCommand& c = list.add(line ? DrawOp::Polyline : DrawOp::Polygon);
    c.first = static_cast<std::uint32_t>(first);
    c.count = static_cast<std::uint32_t>(count);
    c.color = colour(s.color, s.alpha);
}

/// Calls `f(object, component)` for every component of the live objects of the scene on screen,
/// then of the persistent scene, in their order.
template <typename F>
void eachComponent(Engine& engine, F&& f) {
    for (Scene* scene : {engine.activeScene(), &engine.persistentScene()}) {
        if (!scene) continue;
        for (const auto& o : scene->objects()) {
            if (!o->activeInHierarchy() || o->destroyed()) continue;
            for (const auto& c : o->components()) f(*o, *c);
        }
    }
}

}  // namespace

SceneDraw::SceneDraw(Engine& engine, TextMeasure& measure) : engine_(engine), measure_(measure) {
    // Which artwork each menu button shows; without the file, buttons show their names only.
    const std::string contentDir = engine.options().contentDir;
    std::string text, error;
    if (readWholeFile(joinPath(joinPath(contentDir, "art"), "pictures.json"), text,
                      kMaxPicturesBytes, error)) {
        const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_object())
            for (auto it = doc.begin(); it != doc.end(); ++it)
                if (it->is_string()) pictures_[it.key()] = it->get<std::string>();
    }
}

void SceneDraw::notice(std::string_view text, float seconds) {
    notice_.assign(text);
    noticeLeft_ = seconds;
}

void SceneDraw::setFrameStats(bool shown, double frameSeconds, std::string_view pacing) {
    statsShown_ = shown;
    frameSeconds_ = frameSeconds;
    pacing_.assign(pacing);
}

void SceneDraw::kick(float strength, float seconds) {
    kickStrength_ = std::max(kickStrength_, strength);
    kickLeft_ = std::max(kickLeft_, seconds);
}

DrawPoint SceneDraw::project(Vec3 p) const {
    float dx = 0.0f;
    if (kickLeft_ > 0.0f) dx = kickStrength_ * std::sin(static_cast<float>(lastDrawReal_) * 90.0f);
    return {static_cast<float>(width_) * 0.5f + (p.z - camera_.z) * pixelsPerUnit_ + dx,
            static_cast<float>(height_) * 0.5f - (p.y - camera_.y) * pixelsPerUnit_};
}

const DrawList& SceneDraw::build(int width, int height) {
    width_ = width;
    height_ = height;
    list_.clear(width, height);
    const double now = engine_.time().realSeconds();
    kickLeft_ = std::max(0.0f, kickLeft_ - static_cast<float>(now - lastDrawReal_));
    noticeLeft_ = std::max(0.0f, noticeLeft_ - static_cast<float>(now - lastDrawReal_));
    lastDrawReal_ = now;

    Vec3 background{0.08f, 0.09f, 0.1f};
    float size = 1.0f;
    camera_ = {};
    if (auto* cam = engine_.findComponent<Camera>(); cam && cam->isActiveAndEnabled()) {
        background = cam->background;
        size = cam->size > 0.0f ? cam->size : 1.0f;
        camera_ = cam->transform().position();
    }
    pixelsPerUnit_ = static_cast<float>(std::min(width_, height_)) / (2.0f * size);
    comfort.beginPicture(now, pixelsPerUnit_, engine_.activeScene());
    PerspectiveCamera* perspective = engine_.findComponent<PerspectiveCamera>();
    const bool eased = comfort.beginWorld(list_, perspective != nullptr);
    list_.add(DrawOp::Clear).color = colour(background);
    collect();
    if (!perspective || !perspective->isActiveAndEnabled() || !drawPerspectiveWorld(*perspective))
        drawWorld();
    if (eased) comfort.endWorld(list_);
    drawUi();
    drawFades();
    drawOverlays();
    if (drawsAdCard) drawAdCard();
    // The scale of the side view's artwork stays that of the last side view: the pictures on
    // buttons over a perspective world are rasterised at it too.
    list_.artScale = artScale_;
    return list_;
}

// --- the world from the side ---------------------------------------------------------------

SceneDraw::Kind SceneDraw::kindOf(const Component& c) {
    const std::type_info* type = &typeid(c);
    for (const KindOf& k : kinds_)
        if (k.type == type) return k.kind;
    Kind kind = Kind::Other;
    if (dynamic_cast<const Sprite*>(&c))
        kind = Kind::Sprite;
    else if (dynamic_cast<const Shape*>(&c))
        kind = Kind::Shape;
    else if (dynamic_cast<const ParticleSystem*>(&c))
        kind = Kind::Particles;
    else if (dynamic_cast<const ScrollRect*>(&c))
        kind = Kind::Scroll;
    else if (dynamic_cast<const UiControl*>(&c))
        kind = Kind::Control;
    else if (dynamic_cast<const SegmentDisplay*>(&c))
        kind = Kind::Display;
    else if (dynamic_cast<const ScreenFade*>(&c))
        kind = Kind::Fade;
    kinds_.push_back({type, kind});
    return kind;
}

void SceneDraw::collect() {
    items_.clear();
    particles_.clear();
    controls_.clear();
    displays_.clear();
    scrolls_.clear();
    screenFades_.clear();
    const Scene* active = engine_.activeScene();
    eachComponent(engine_, [&](GameObject& o, Component& c) {
        switch (kindOf(c)) {
            case Kind::Sprite: {
                auto& s = static_cast<Sprite&>(c);
                if (s.isActiveAndEnabled() && !s.hidden)
                    items_.push_back({s.layer, items_.size(), nullptr, &s, nullptr});
                break;
            }
            case Kind::Shape: {
                auto& s = static_cast<Shape&>(c);
                if (s.isActiveAndEnabled())
                    items_.push_back({s.layer, items_.size(), &s, nullptr, nullptr});
                break;
            }
            case Kind::Particles: {
                auto& p = static_cast<ParticleSystem&>(c);
                if (p.isActiveAndEnabled())
                    particles_.push_back({p.layer, particles_.size(), nullptr, nullptr, &p});
                break;
            }
            case Kind::Scroll:
                if (c.isActiveAndEnabled()) scrolls_.push_back(static_cast<ScrollRect*>(&c));
                [[fallthrough]];
            case Kind::Control:
                if (c.isActiveAndEnabled()) controls_.push_back(static_cast<UiControl*>(&c));
                break;
            case Kind::Display:
                if (c.isActiveAndEnabled()) displays_.push_back(static_cast<SegmentDisplay*>(&c));
                break;
            case Kind::Fade:
                // Fades cover the picture of the scene on screen only.
                if (o.scene() == active) screenFades_.push_back(static_cast<ScreenFade*>(&c));
                break;
            case Kind::Other:
                break;
        }
    });
}

void SceneDraw::drawWorld() {
    artScale_ = pixelsPerUnit_ / kArtUnitsPerWorld;
    const auto byLayer = [](const Item& a, const Item& b) {
        return a.layer != b.layer ? a.layer < b.layer : a.order < b.order;
    };
    std::sort(items_.begin(), items_.end(), byLayer);
    for (const Item& item : items_) {
        if (item.sprite)
            drawSprite(*item.sprite);
        else
            drawShape(*item.shape);
    }
    comfort.drawFlashes(list_);
    std::sort(particles_.begin(), particles_.end(), byLayer);
    for (const Item& p : particles_) drawParticles(*p.system);
    comfort.drawLight(list_);
}

void SceneDraw::drawSprite(const Sprite& s) {
    const Transform& t = s.transform();
    // The side view turns a transform into a similarity on screen: where the object's origin
    // lands, and where a world unit along its forward and up axes goes.
    const DrawPoint o = project(t.toWorld({0.0f, 0.0f, 0.0f}));
    const DrawPoint f = project(t.toWorld({0.0f, 0.0f, 1.0f}));
    const DrawPoint u = project(t.toWorld({0.0f, 1.0f, 0.0f}));
    const float fx = f.x - o.x, fy = f.y - o.y, ux = u.x - o.x, uy = u.y - o.y;
    const float fLen = std::hypot(fx, fy), uLen = std::hypot(ux, uy);
    if (fLen < 1e-3f || uLen < 1e-3f) return;  // seen edge-on
    // Up on screen is -y: an unmirrored part has its up axis a quarter turn anticlockwise of
    // forward, which on screen makes the cross product negative.
    const bool mirrored = fx * uy - fy * ux > 0.0f;
    const double angle = std::atan2(fy, fx) * 180.0 / 3.14159265358979;
    const std::string_view variant = variantOf(s);
    DrawCommand& c = list_.add(DrawOp::Part);
    c.text = list_.addString(s.art);
    c.text2 = list_.addString(variant);
    // A document's x runs along forward, its y (down) against up: the columns of the map are
    // forward and down on screen per document unit.
    c.transform = {fx / kArtUnitsPerWorld,
                   fy / kArtUnitsPerWorld,
                   -ux / kArtUnitsPerWorld,
                   -uy / kArtUnitsPerWorld,
                   o.x,
                   o.y};
    c.x = s.origin.x;
    c.y = s.origin.y;
    c.w = fLen / kArtUnitsPerWorld;
    c.h = uLen / kArtUnitsPerWorld;
    c.size = static_cast<float>(angle);
    if (std::abs(angle) < 0.01 && !mirrored) {
        c.flags |= kPixelAligned;
        c.transform.b = 0.0f;
        c.transform.c = 0.0f;
        c.size = 0.0f;
    }
    c.blend = s.additive ? Blend::Add : Blend::Alpha;
    c.color = {255, 255, 255, toByte(s.alpha)};
    if (s.additive && comfort.reducedFlashing) {  // a flash, drawn as a steady glow
        const DrawCommand flash = c;
        list_.commands.pop_back();
        comfort.flash(list_, flash, s.alpha);
    }
}

std::string_view SceneDraw::variantOf(const Sprite& s) {
    if (s.variants.empty()) return s.part;
    // The object's own turn picks the look: the same turn, the same look, with no draw of
    // randomness of the front end's own.
    const Quat q = s.transform().rotation();
    const float turn = std::fabs(q.x * 7.0f + q.y * 13.0f + q.z * 17.0f + q.w * 3.0f);
    std::size_t count = 1;
    for (std::size_t i = 0; i < s.variants.size(); ++i)
        if (s.variants[i] != ' ' && (i == 0 || s.variants[i - 1] == ' ')) ++count;
    std::size_t pick = static_cast<std::size_t>(turn * 1000.0f) % count;
    if (pick == 0) return s.part;
    const std::string_view variants = s.variants;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (variants[i] == ' ' || (i > 0 && variants[i - 1] != ' ')) continue;
        if (--pick == 0) return variants.substr(i, variants.find(' ', i) - i);
    }
    return s.part;
}

void SceneDraw::drawShape(const Shape& s) {
    const Transform& t = s.transform();
    const std::size_t first = list_.points.size();
    outline(s, 24, [&](float forward, float up) {
        list_.points.push_back(project(t.toWorld({0.0f, up, forward})));
    });
    shapeCommand(list_, s, first);
}

void SceneDraw::drawParticles(const ParticleSystem& p) {
    if (p.particles().empty()) return;
    // Bright, saturated particles are light (flame, sparks, a pilot flame) and add up; grey ones
    // are smoke and cover what lies behind.
    const float hi = std::max({p.color.x, p.color.y, p.color.z}),
                lo = std::min({p.color.x, p.color.y, p.color.z});
    const bool light = hi > 0.6f && (hi - lo) / hi > 0.35f;
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    const float margin = 0.12f * std::min(W, H);
    const float base = std::max(3.0f, p.startSize * pixelsPerUnit_);
    const Vec3 ember{0.55f, 0.08f, 0.02f};
    const std::size_t first = list_.particles.size();
    for (const auto& part : p.particles()) {
        const float life = std::clamp(p.lifetime > 0.0f ? part.age / p.lifetime : 1.0f, 0.0f, 1.0f);
        const DrawPoint c = project(part.position);
        // Flame starts hot and small and cools as it grows; smoke spreads and thins.
        const float size = std::min(base * (light ? 1.0f + 1.2f * life : 1.0f + 2.5f * life),
                                    0.3f * std::min(W, H));
        float alpha = light ? 0.75f * std::pow(1.0f - life, 1.3f)
                            : 0.55f * (1.0f - life) * std::min(1.0f, life * 8.0f + 0.2f);
        // Kept within the view: a particle fades out as it nears an edge rather than leaving it.
        const float edge = std::min({c.x, W - c.x, c.y, H - c.y});
        alpha *= std::clamp(edge / margin, 0.0f, 1.0f);
        if (light) alpha *= comfort.lightFactor();
        if (alpha <= 0.004f) continue;
        Vec3 tint = p.color;
        if (light) {
            tint = life < 0.3f
                       ? p.color + (Vec3{1, 1, 0.9f} - p.color) * (1.0f - life / 0.3f) * 0.35f
                       : p.color + (ember - p.color) * ((life - 0.3f) / 0.7f * 0.5f);
        }
        list_.particles.push_back({c.x, c.y, size, colour(tint, alpha)});
    }
    if (list_.particles.size() == first) return;
    // With reduced flashing light goes to a layer of its own that eases into the picture.
    const bool layered = light && comfort.beginLight(list_);
    DrawCommand& c = list_.add(DrawOp::Particles);
    c.first = static_cast<std::uint32_t>(first);
    c.count = static_cast<std::uint32_t>(list_.particles.size() - first);
    c.flags = kSoft;
    c.blend = light ? Blend::Add : Blend::Alpha;
    if (layered) comfort.endLight(list_);
}

// --- the world in perspective --------------------------------------------------------------

bool SceneDraw::drawPerspectiveWorld(PerspectiveCamera& camera) {
    PerspectiveCamera* pc = &camera;
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    Eye eye;
    Quat rotation = pc->transform().rotation();
    comfort.cameraPose(*pc, eye.position, rotation);
    eye.inverse = rotation.conjugate();
    const float fov = std::clamp(pc->fieldOfView, 10.0f, 150.0f) * Quat::kDegToRad;
    eye.focal = 0.5f * H / std::tan(0.5f * fov);
    eye.cx = 0.5f * W;
    eye.cy = 0.5f * H;
    eye.nearPlane = std::max(0.01f, pc->nearPlane);

    // The horizon: where a point far ahead on the level of the eye lands.
    Vec3 ahead = pc->transform().forward();
    ahead.y = 0.0f;
    if (ahead.sqrMagnitude() < 1e-6f) ahead = Vec3::forward();
    const Vec3 far = eye.toCamera(eye.position + ahead.normalized() * 1.0e5f);
    const float horizon = std::clamp(far.z > 0.0f ? eye.screen(far).y : 0.5f * H, 0.0f, H);
    auto band = [&](float y0, float y1, Vec3 top, Vec3 bottom) {
        if (y1 <= y0) return;
        DrawCommand& c = list_.add(DrawOp::Gradient);
        c.x = 0.0f;
        c.y = y0;
        c.w = W;
        c.h = y1 - y0;
        c.color = colour(top);
        c.color2 = colour(bottom);
    };
    band(0.0f, horizon, pc->sky, pc->horizon);
    band(horizon, H, pc->farGround, pc->ground);

    Time& time = engine_.time();
    const float step = time.fixedDeltaTime();
    const std::int64_t stepNs = std::max<std::int64_t>(Time::toNs(step), 1);
    const float alpha =
        std::clamp(static_cast<float>(static_cast<double>(time.gameNs() - time.fixedClockNs()) /
                                      static_cast<double>(stepNs)),
                   0.0f, 1.0f);
    depthItems_.clear();
    eachComponent(engine_, [&](GameObject& o, Component& c) {
        if (auto* s = dynamic_cast<const Shape*>(&c); s && s->isActiveAndEnabled()) {
            const Vec3 shift = interpolationShift(o, alpha, step);
            const float z = eye.toCamera(s->transform().position() + shift).z;
            if (z > eye.nearPlane)
                depthItems_.push_back({z, s->layer, depthItems_.size(), s, nullptr, 0, shift});
        } else if (auto* p = dynamic_cast<const ParticleSystem*>(&c);
                   p && p->isActiveAndEnabled()) {
            for (std::size_t i = 0; i < p->particles().size(); ++i) {
                const float z = eye.toCamera(p->particles()[i].position).z;
                if (z > eye.nearPlane)
                    depthItems_.push_back({z, p->layer, depthItems_.size(), nullptr, p, i, Vec3{}});
            }
        }
    });
    // Far first; at one depth (parts of one object) the lower layer first.
    std::sort(depthItems_.begin(), depthItems_.end(), [](const DepthItem& a, const DepthItem& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.layer != b.layer ? a.layer < b.layer : a.order < b.order;
    });
    for (const DepthItem& it : depthItems_) {
        if (it.shape) {
            const Shape& s = *it.shape;
            const Transform& t = s.transform();
            const std::size_t first = list_.points.size();
            bool visible = true;
            outline(s, 28, [&](float x, float y) {
                const Vec3 cam = eye.toCamera(t.toWorld({x, y, 0.0f}) + it.shift);
                if (cam.z < eye.nearPlane)
                    visible = false;
                else
                    list_.points.push_back(eye.screen(cam));
            });
            // Partly behind the eye: not worth clipping for the few that are.
            if (visible)
                shapeCommand(list_, s, first);
            else
                list_.points.resize(first);
            continue;
        }
        const ParticleSystem& p = *it.system;
        const auto& part = p.particles()[it.particle];
        const float life = p.lifetime > 0.0f ? std::clamp(part.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
        const Vec3 cam = eye.toCamera(part.position);
        const DrawPoint c = eye.screen(cam);
        const float size = std::max(1.5f, p.startSize * (1.0f + life) * eye.focal / cam.z);
        // Neighbours in depth of one kind share one command.
        if (list_.commands.empty() || list_.commands.back().op != DrawOp::Particles) {
            DrawCommand& cmd = list_.add(DrawOp::Particles);
            cmd.first = static_cast<std::uint32_t>(list_.particles.size());
        }
        list_.particles.push_back({c.x, c.y, size, colour(p.color, 0.8f * (1.0f - life))});
        ++list_.commands.back().count;
    }
    return true;
}

void SceneDraw::drawFades() {
    fades_.clear();
    for (const ScreenFade* f : screenFades_)
        if (f->alpha() > 0.0f) fades_.emplace_back(f->startColor, f->alpha());
    comfort.drawFades(list_, fades_);
}

// --- controls ------------------------------------------------------------------------------

SceneDraw::Label SceneDraw::labelOf(const UiControl& c) const {
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    // A control scrolled out of view keeps its label's role and size: the labels of a list
    // must not change size as it scrolls.
    float cw = c.w, ch = c.h;
    if (cw <= 0.0f && ch <= 0.0f)
        for (const ScrollRect* s : scrolls_)
            if (s->authoredSize(c, cw, ch)) break;
    const float w = cw * W, h = ch * H;
    Label l;
    if (const auto* tg = dynamic_cast<const Toggle*>(&c)) {
        l = {&tg->label, TextRole::Toggle, static_cast<int>(h * 0.45f), (w - h) * 0.92f};
    } else if (const auto* b = dynamic_cast<const Button*>(&c)) {
        const std::string* text = b->label.empty() ? &b->sprite : &b->label;
        if (isPicture(pictures_, b->sprite))
            l = {text, TextRole::Caption, static_cast<int>(captionBand(w, h) * 0.8f), w * 0.92f};
        else
            l = {text, TextRole::Button, static_cast<int>(h * 0.5f), w * 0.92f};
    } else if (const auto* t = dynamic_cast<const TextLabel*>(&c)) {
        l = {&t->text, TextRole::Text, static_cast<int>(t->fontSize * H), w > 0 ? w : W};
    }
    if (l.text && l.text->empty()) l.text = nullptr;
    return l;
}

void SceneDraw::fitLabels(std::size_t firstShown) {
    std::uint64_t layout = 1469598103934665603ull;
    mix(layout, static_cast<std::uint64_t>(width_));
    mix(layout, static_cast<std::uint64_t>(height_));
    mix(layout, firstShown);
    for (std::size_t i = firstShown; i < controls_.size(); ++i) {
        const Label l = labelOf(*controls_[i]);
        if (!l.text) continue;
        mix(layout, static_cast<std::uint64_t>(l.role));
        mix(layout, static_cast<std::uint64_t>(l.height));
        mix(layout, static_cast<std::uint64_t>(std::lround(l.maxWidth)));
        for (const char ch : *l.text) mix(layout, static_cast<unsigned char>(ch));
    }
    if (layout == fittedLayout_) return;
    fittedLayout_ = layout;
    roleSizes_.clear();
    for (std::size_t i = firstShown; i < controls_.size(); ++i) {
        const Label l = labelOf(*controls_[i]);
        if (!l.text) continue;
        // Too wide for its control at its size: the size at which it fits.
        int fits = l.height;
        if (l.height >= 4 && l.maxWidth > 0.0f && l.height > 8) {
            const float tw = measure_.width(*l.text, l.height);
            if (tw > l.maxWidth)
                fits = static_cast<int>(static_cast<float>(l.height) * l.maxWidth / tw);
        }
        auto it = std::find_if(roleSizes_.begin(), roleSizes_.end(), [&](const RoleSize& r) {
            return r.role == l.role && r.authored == l.height;
        });
        if (it == roleSizes_.end())
            roleSizes_.push_back({l.role, l.height, fits});
        else
            it->shared = std::min(it->shared, fits);
    }
}

int SceneDraw::labelHeight(const Label& label) const {
    for (const RoleSize& r : roleSizes_)
        if (r.role == label.role && r.authored == label.height) return r.shared;
    return label.height;
}

void SceneDraw::drawUi() {
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    std::size_t firstShown = 0;
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (coversTheScreen(*controls_[i], pictures_)) firstShown = i;
    fitLabels(firstShown);
    const Rgba white{255, 255, 255, 255};
    for (UiControl* c : controls_) {
        // A control's own scale (a button's punch) grows or shrinks it about its centre.
        const Vec3 scale = c->transform().localScale();
        const float sx = std::isfinite(scale.x) ? std::clamp(scale.x, 0.0f, 4.0f) : 1.0f;
        const float sy = std::isfinite(scale.y) ? std::clamp(scale.y, 0.0f, 4.0f) : 1.0f;
        const float w = c->w * W * sx, h = c->h * H * sy;
        const float x = (c->x + c->w * (1.0f - sx) / 2) * W,
                    y = (c->y + c->h * (1.0f - sy) / 2) * H;
        const Label label = labelOf(*c);
        const float textHeight = static_cast<float>(labelHeight(label)) * sy;
        if (auto* img = dynamic_cast<Image*>(c)) {
            // The banner's backing strip belongs to the banner: shown with it, not in its place.
            if (c->gameObject().name() == "BannerBG" && !engine_.ads().bannerShowing()) continue;
            // An image with a picture shows the artwork; one without, its colour.
            if (const auto pic = pictures_.find(img->sprite); pic != pictures_.end())
                picture(pic->second, x, y, w, h);
            else
                list_.rect(x, y, w, h, colour(img->color));
        } else if (auto* tg = dynamic_cast<Toggle*>(c)) {
            const Vec3 on{0.95f, 0.55f, 0.1f};
            const Vec3 off{0.25f, 0.27f, 0.3f};
            list_.rect(x, y, w, h, colour(tg->isOn ? on : off, tg->interactable ? 1.0f : 0.45f));
            list_.frame(x, y, w, h, 2.0f, white);
            const float box = h * 0.6f;
            list_.frame(x + h * 0.2f, y + h * 0.2f, box, box, 2.0f, white);
            if (tg->isOn)
                list_.rect(x + h * 0.3f, y + h * 0.3f, box - h * 0.2f, box - h * 0.2f, white);
            if (label.text)
                text(*label.text, x + h + (w - h) / 2, y + h / 2, textHeight, white, label.role);
        } else if (auto* b = dynamic_cast<Button*>(c)) {
            list_.rect(x, y, w, h, colour({0.18f, 0.2f, 0.24f}, b->interactable ? 1.0f : 0.5f));
            list_.frame(x, y, w, h, 2.0f, colour({0.6f, 0.65f, 0.7f}));
            if (const auto pic = pictures_.find(b->sprite); pic != pictures_.end()) {
                // A weapon's button: its artwork above, its name along the bottom.
                const float band = captionBand(w, h);
                picture(pic->second, x + w * 0.06f, y + h * 0.06f, w * 0.88f,
                        h * 0.94f - band - h * 0.04f);
                if (label.text)
                    text(*label.text, x + w / 2, y + h - band * 0.6f, textHeight, white,
                         label.role);
            } else if (label.text) {
                text(*label.text, x + w / 2, y + h / 2, textHeight, white, label.role);
            }
        } else if (auto* s = dynamic_cast<Slider*>(c)) {
            list_.rect(x, y + h * 0.4f, w, h * 0.2f, colour({0.3f, 0.3f, 0.3f}));
            const float span = s->maxValue - s->minValue;
            const float f = span != 0.0f ? (s->value - s->minValue) / span : 0.0f;
            list_.rect(x, y + h * 0.4f, w * std::clamp(f, 0.0f, 1.0f), h * 0.2f,
                       colour({0.2f, 0.8f, 0.3f}));
        } else if (auto* l = dynamic_cast<TextLabel*>(c)) {
            // A text keeps its size when its control is scaled.
            if (label.text)
                text(*label.text, x + w / 2, y + h / 2, static_cast<float>(labelHeight(label)),
                     colour(l->color), label.role);
        }
    }
    for (SegmentDisplay* d : displays_) drawSegments(*d);
    if (engine_.ads().bannerShowing()) {
        const float bh = H * 0.07f;
        list_.rect(0, H - bh, W, bh, colour({0.95f, 0.95f, 0.9f}));
        text("AD  Range Day: try every weapon", W / 2, H - bh / 2, bh * 0.4f,
             colour({0.2f, 0.2f, 0.2f}), TextRole::Overlay);
    }
}

void SceneDraw::picture(const std::string& document, float x, float y, float w, float h) {
    if (w <= 1.0f || h <= 1.0f) return;
    DrawCommand& c = list_.add(DrawOp::Part);
    c.flags = kFitted;
    c.text = list_.addString(document);
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.color = {255, 255, 255, 255};
}

void SceneDraw::drawSegments(const SegmentDisplay& d) {
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    float x = d.x * W, y = d.y * H, w = d.w * W, h = d.h * H;
    // The read-out keeps the shape it has on the portrait screen it was laid out for, centred
    // in its place, whatever the window's shape.
    if (w > 0.0f && h > 0.0f) {
        const float designed = (d.w * kDesignWidth) / (d.h * kDesignHeight);
        if (w / h > designed) {
            x += (w - h * designed) / 2;
            w = h * designed;
        } else {
            y += (h - w / designed) / 2;
            h = w / designed;
        }
    }
    list_.rect(x, y, w, h, colour({0.03f, 0.02f, 0.02f}));
    const std::string shown = d.shown();
    if (shown.empty()) return;
    const float cell = w / static_cast<float>(shown.size());
    const Rgba lit = colour(d.color), unlit = colour(d.color * 0.12f);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::uint8_t segments = segmentsFor(shown[i]);
        for (int s = 0; s < 7; ++s) {
            const SegmentRect r = segmentRect(s);
            list_.rect(x + cell * static_cast<float>(i) + r.x * cell, y + r.y * h, r.w * cell,
                       r.h * h, (segments >> s) & 1 ? lit : unlit);
        }
    }
}

// --- text and what lies over everything ----------------------------------------------------

void SceneDraw::text(std::string_view s, float cx, float cy, float height, Rgba color,
                     TextRole role, float maxWidth) {
    if (s.empty() || height < 4.0f) return;
    int pixels = static_cast<int>(height);
    if (maxWidth > 0.0f && height > 8.0f) {
        // Too wide for its place: a smaller size, once.
        const float wide = measure_.width(s, pixels);
        if (const int smaller = wide > maxWidth ? static_cast<int>(height * maxWidth / wide) : 0;
            smaller > 0)
            pixels = smaller;
    }
    DrawCommand& c = list_.add(DrawOp::Text);
    c.text = list_.addString(s);
    c.x = cx;
    c.y = cy;
    c.w = maxWidth;
    c.size = static_cast<float>(pixels);
    c.color = color;
    c.tag = static_cast<std::uint8_t>(role);
}

void SceneDraw::drawOverlays() {
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    const float line = std::max(12.0f, std::round(std::min(W, H) * 0.035f));
    if (statsShown_ && frameSeconds_ > 0.0) {
        char stats[96];
        const int n = std::snprintf(stats, sizeof stats, "%.0f fps  %.1f ms  %s",
                                    1.0 / frameSeconds_, frameSeconds_ * 1000.0, pacing_.c_str());
        const std::string_view s(
            stats, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof stats) - 1)));
        const float w = measure_.width(s, static_cast<int>(line)),
                    h = measure_.lineHeight(s, static_cast<int>(line));
        if (w >= 0.0f && h > 0.0f) {
            list_.rect(4, 4, w + 8, h + 4, rgba(0, 0, 0, 0.6f));
            text(s, 8 + w / 2, 6 + h / 2, line, rgba(0.6f, 1.0f, 0.6f), TextRole::Overlay);
        }
    }
    if (noticeLeft_ > 0.0f && !notice_.empty()) {
        const float y = H * 0.5f;
        list_.rect(0, y - line, W, line * 2, rgba(0, 0, 0, 0.7f));
        text(notice_, W / 2, y, line * 0.8f, rgba(1, 1, 1), TextRole::Overlay, W * 0.96f);
    }
}

void SceneDraw::drawAdCard() {
    const InterstitialAd* ad = engine_.ads().interstitialOnScreen();
    if (!ad) return;
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    const auto scaled = [&](ScreenBox r) { return ScreenBox{r.x * W, r.y * H, r.w * W, r.h * H}; };
    const auto line = [&](float x0, float y0, float x1, float y1, Rgba color) {
        DrawCommand& c = list_.add(DrawOp::Polyline);
        c.first = static_cast<std::uint32_t>(list_.points.size());
        c.count = 2;
        c.color = color;
        list_.points.push_back({x0, y0});
        list_.points.push_back({x1, y1});
    };
    list_.rect(0, 0, W, H, {0, 0, 0, 235});
    const ScreenBox c = scaled(kAdCard);
    list_.rect(c.x, c.y, c.w, c.h, {244, 240, 228, 255});
    // A one-pixel outline through the pixels along the card's edges.
    const Rgba gold{200, 150, 40, 255};
    const float right = c.x + c.w - 1, bottom = c.y + c.h - 1;
    line(c.x, c.y, right, c.y, gold);
    line(right, c.y, right, bottom, gold);
    line(right, bottom, c.x, bottom, gold);
    line(c.x, bottom, c.x, c.y, gold);

    const ScreenBox x = scaled(kAdCloseBox);
    list_.rect(x.x, x.y, x.w, x.h, {60, 60, 60, 255});
    const float m = std::min(x.w, x.h) * 0.25f;
    line(x.x + m, x.y + m, x.x + x.w - m, x.y + x.h - m, {255, 255, 255, 255});
    line(x.x + x.w - m, x.y + m, x.x + m, x.y + x.h - m, {255, 255, 255, 255});

    const int big = std::max(12, static_cast<int>(H * 0.035f));
    const int small = std::max(10, static_cast<int>(H * 0.022f));
    const float cx = c.x + c.w / 2;
    const auto cardText = [&](StringRef s, float cy, int pixels, Rgba color) {
        if (s.length == 0) return;
        DrawCommand& t = list_.add(DrawOp::Text);
        t.text = s;
        t.x = cx;
        t.y = cy;
        t.size = static_cast<float>(pixels);
        t.color = color;
        t.flags = kRegularFont;
        t.tag = static_cast<std::uint8_t>(TextRole::Card);
    };
    cardText(list_.addString("SIMULATED AD"), c.y + c.h * 0.16f, small, {150, 110, 20, 255});
    cardText(list_.addString(ad->headline()), c.y + c.h * 0.45f, big, {30, 30, 30, 255});
    cardText(list_.addString("Tap the card to visit, X to close"), c.y + c.h * 0.62f, small,
             {80, 80, 80, 255});
    cardText(list_.addString("unit ", ad->unitId()), c.y + c.h * 0.9f, small, {120, 120, 120, 255});
}

}  // namespace rd
