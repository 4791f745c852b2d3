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

/// A part that does not turn is drawn on whole pixels, its raster copied as it is.
void alignToPixels(DrawCommand& c) {
    c.flags |= kPixelAligned;
    c.transform.b = 0.0f;
    c.transform.c = 0.0f;
    c.size = 0.0f;
}

template <typename Map>
bool isPicture(const Map& pictures, const std::string& sprite) {
    return pictures.find(sprite) != pictures.end();
}

/// A read-out's box on the screen: its wide one where that is given and the screen is wide.
ScreenBox displayBox(const SegmentDisplay& d, bool wide) {
    if (wide && d.wideW > 0.0f && d.wideH > 0.0f) return {d.wideX, d.wideY, d.wideW, d.wideH};
    return {d.x, d.y, d.w, d.h};
}

/// A plain colour over the whole screen: what was drawn before it is not on the screen.
template <typename Map>
bool coversTheScreen(const UiControl& c, const Map& pictures) {
    const auto* img = dynamic_cast<const Image*>(&c);
    return img && !isPicture(pictures, img->sprite) && c.x <= 0.0f && c.y <= 0.0f &&
           c.x + c.w >= 1.0f && c.y + c.h >= 1.0f;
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

/// A box's six faces in its own axes: the outward normal, and the corners (signs of the half
/// sizes) in order round the face.
struct BoxFace {
    Vec3 normal;
    Vec3 corners[4];
};
constexpr BoxFace kBoxFaces[6] = {
    {{1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}},
    {{-1, 0, 0}, {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}}},
    {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
    {{0, -1, 0}, {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}}},
    {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
    {{0, 0, -1}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
};
// Where a box's light comes from: high in the sky, a little behind the eye (world, unit length).
constexpr Vec3 kSkyLight{0.3f, 0.86f, -0.41f};
constexpr float kBoxAmbient = 0.42f;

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

/// A box's faces that look at the eye, each a filled outline in its own light. A box is convex:
/// the faces seen never overlap, so they go in any order. None when a corner is behind the eye.
void boxCommands(DrawList& list, const Shape& s, const Eye& eye, Vec3 shift) {
    const Transform& t = s.transform();
    const Vec3 half = s.size * 0.5f;
    for (const BoxFace& f : kBoxFaces) {
        const Vec3 normal = t.rotation().rotate(f.normal);
        const Vec3 middle = t.toWorld({f.normal.x * half.x, f.normal.y * half.y, f.normal.z * half.z}) + shift;
        if (dot(normal, eye.position - middle) <= 0.0f) continue;
        const std::size_t first = list.points.size();
        for (const Vec3& k : f.corners) {
            const Vec3 cam = eye.toCamera(t.toWorld({k.x * half.x, k.y * half.y, k.z * half.z}) + shift);
            if (cam.z < eye.nearPlane) {
                list.points.resize(first);
                return;
            }
            list.points.push_back(eye.screen(cam));
        }
        const float light = kBoxAmbient + (1.0f - kBoxAmbient) * std::max(0.0f, dot(normal, kSkyLight));
        DrawCommand& c = list.add(DrawOp::Polygon);
        c.first = static_cast<std::uint32_t>(first);
        c.count = 4;
        c.color = colour(s.color * light, s.alpha);
    }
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
    PerspectiveCamera* perspective = engine_.findComponent<PerspectiveCamera>();
    placedCount_ = 0;
    collect();
    if (auto* cam = engine_.findComponent<Camera>();
        cam && cam->isActiveAndEnabled() && cam->frames() && !perspective)
        frameWeapon(*cam);
    comfort.beginPicture(now, pixelsPerUnit_, engine_.activeScene());
    const bool eased = comfort.beginWorld(list_, perspective != nullptr);
    background_ = background;
    list_.add(DrawOp::Clear).color = colour(background);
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

WeaponStage SceneDraw::stageFor(int width, int height, float controlsTop, float controlsBottom,
                                float controlsLeft, float controlsRight) {
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    // The weapon is never closer to an edge than this, and at least this much of the width.
    const bool portrait = H > W;
    const float side = portrait ? kPortraitSideMargin : kLandscapeSideMargin;
    const float least = portrait ? kPortraitLeastWidth : kLandscapeLeastWidth;
    const float edge = kEdgeMargin * std::min(W, H);
    WeaponStage st;
    // Between the columns of controls beside it, where they are laid out so.
    st.x = std::max(W * side, controlsLeft * W + edge);
    st.w = std::min(W - W * side, controlsRight * W - edge) - st.x;
    // A little over the least: a box's soft edges and a part under a control still reach it.
    st.leastW = W * (least + 0.03f);
    // Between the controls above and below it, with the same margin, as long as the weapon still
    // comes out large enough; it may reach over the controls' rows as far as that needs.
    const float top = std::max(edge, controlsTop * H + edge);
    const float bottom = std::min(H - edge, controlsBottom * H - edge);
    st.y = bottom - top >= 0.2f * H ? top : edge;
    st.h = bottom - top >= 0.2f * H ? bottom - top : H - 2.0f * edge;
    st.fullY = edge;
    st.fullH = H - 2.0f * edge;
    return st;
}

void SceneDraw::frameWeapon(const Camera& cam) {
    // The rows of controls above and below the middle of the screen, and on a wide screen the
    // columns of those laid out beside it (design fractions: the same in any window shape).
    const bool wide = engine_.ui().wide();
    float above = 0.0f, below = 1.0f, left = 0.0f, right = 1.0f;
    const auto place = [&](ScreenBox b, bool column, bool banner) {
        if (b.h <= 0.0f || b.h >= 0.9f) return;  // a backdrop, not a row
        if (column) {
            if (b.x + b.w / 2 < 0.5f)
                left = std::max(left, b.x + b.w);
            else
                right = std::min(right, b.x);
        } else if (!banner || wide) {
            if (b.y + b.h / 2 < 0.5f)
                above = std::max(above, b.y + b.h);
            else
                below = std::min(below, b.y);
        }
    };
    for (const UiControl* c : controls_)
        place({c->x, c->y, c->w, c->h}, wide && c->wideW > 0.0f, c->gameObject().name() == "BannerBG");
    for (const SegmentDisplay* d : displays_) place(displayBox(*d, wide), wide && d->wideW > 0.0f, false);
    const WeaponStage st = stageFor(width_, height_, above, below, left, right);
    const float fw = cam.frameMax.z - cam.frameMin.z, fh = cam.frameMax.y - cam.frameMin.y;
    float ppu = std::min(st.w / fw, st.h / fh);
    float y = st.y, h = st.h;
    if (fw * ppu < st.leastW) {
        // Too small between the rows: as large as it must be, over them, whole on the screen.
        ppu = std::min(st.leastW / fw, std::min(st.w / fw, st.fullH / fh));
        y = st.fullY;
        h = st.fullH;
    }
    pixelsPerUnit_ = ppu;
    // The camera stays where it was placed (the backdrop is laid out around it) as far as the
    // box then lies on the stage; else it moves just enough to bring the box there.
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    const auto into = [](float lo, float hi, float stageLo, float stageHi) {
        if (hi - lo >= stageHi - stageLo) return (stageLo + stageHi - lo - hi) / 2;
        return lo < stageLo ? stageLo - lo : hi > stageHi ? stageHi - hi : 0.0f;
    };
    const float boxLeft = W / 2 + (cam.frameMin.z - camera_.z) * ppu,
                boxRight = W / 2 + (cam.frameMax.z - camera_.z) * ppu;
    const float boxTop = H / 2 - (cam.frameMax.y - camera_.y) * ppu,
                boxBottom = H / 2 - (cam.frameMin.y - camera_.y) * ppu;
    camera_.z -= into(boxLeft, boxRight, st.x, st.x + st.w) / ppu;
    camera_.y += into(boxTop, boxBottom, y, y + h) / ppu;
    const DrawPoint lo = project(cam.frameMin), hi = project(cam.frameMax);
    placeBoard(cam, {lo.x, hi.y, hi.x - lo.x, lo.y - hi.y});
    placeBackdrop(cam);
}

namespace {

/// The world scale of `t` along up and forward.
Vec3 worldScale(const Transform& t) {
    const Vec3 o = t.toWorld({0.0f, 0.0f, 0.0f});
    return {0.0f, (t.toWorld({0.0f, 1.0f, 0.0f}) - o).magnitude(), (t.toWorld({0.0f, 0.0f, 1.0f}) - o).magnitude()};
}

}  // namespace

void SceneDraw::placeBoard(const Camera& cam, ScreenBox weapon) {
    if (!cam.target || cam.targetMax.y <= cam.targetMin.y || cam.targetMax.z <= cam.targetMin.z) return;
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    const float edge = kEdgeMargin * std::min(W, H), gap = 0.5f * edge;
    const Vec3 scale = worldScale(*cam.target);
    const float boxH = (cam.targetMax.y - cam.targetMin.y) * scale.y,
                boxW = (cam.targetMax.z - cam.targetMin.z) * scale.z;
    if (boxH <= 0.0f || boxW <= 0.0f) return;
    const float aspect = boxW / boxH;
    const float tallest = kBoardShare * std::min(W, H);
    // The tallest free run down the screen in columns [a, b]: between the controls, the read-outs
    // and the weapon that lie across them.
    const bool wide = engine_.ui().wide();
    const auto freeRun = [&](float a, float b, float& from, float& to) {
        from = to = 0.0f;
        float spans[2 * 64];
        std::size_t n = 0;
        const auto block = [&](ScreenBox r) {
            if (n + 2 > std::size(spans) || r.w <= 0.0f || r.h <= 0.0f || r.h >= 0.9f * H) return;
            if (r.x + r.w <= a || r.x >= b) return;
            spans[n++] = r.y - gap;
            spans[n++] = r.y + r.h + gap;
        };
        for (const UiControl* c : controls_) block({c->x * W, c->y * H, c->w * W, c->h * H});
        for (const SegmentDisplay* d : displays_) {
            const ScreenBox r = displayBox(*d, wide);
            block({r.x * W, r.y * H, r.w * W, r.h * H});
        }
        block(weapon);
        float y = edge;  // free from here down to the next span that begins below it
        for (;;) {
            float next = H - edge, end = -1.0f;
            for (std::size_t i = 0; i < n; i += 2)
                if (spans[i + 1] > y && spans[i] < next) {
                    next = std::max(spans[i], y);
                    end = spans[i + 1];
                }
            if (next - y > to - from) from = y, to = next;
            if (end < 0.0f) break;
            // Past every span that begins before this one ends.
            float past = end;
            for (bool grew = true; grew;) {
                grew = false;
                for (std::size_t i = 0; i < n; i += 2)
                    if (spans[i] < past && spans[i + 1] > past) past = spans[i + 1], grew = true;
            }
            y = past;
        }
    };
    // Downrange of the muzzle where the screen leaves room, else over or under the weapon's
    // muzzle end: whichever shows the board the largest.
    float bestH = 0.0f, cx = 0.0f, cy = 0.0f;
    const auto consider = [&](float a, float b, bool rightAligned) {
        if (b - a <= 0.0f) return;
        float from = 0.0f, to = 0.0f;
        freeRun(a, b, from, to);
        const float h = std::min({to - from, (b - a) / aspect, tallest});
        if (h <= bestH) return;
        bestH = h;
        cx = rightAligned ? b - h * aspect / 2 : (a + b) / 2;
        cy = std::clamp(weapon.y + weapon.h / 2, from + h / 2, to - h / 2);
    };
    const float right = std::min(weapon.x + weapon.w, W - edge);
    consider(weapon.x + weapon.w + gap, W - edge, false);
    consider(std::max(edge, right - tallest * aspect), right, true);
    if (bestH <= 0.0f) return;
    Placed& p = placed_[placedCount_++];
    p.root = cam.target;
    p.origin = cam.target->position();
    p.ppu = bestH / (cam.targetMax.y - cam.targetMin.y) / scale.y;
    // The box's middle at (cx, cy).
    p.x = cx - (cam.targetMin.z + cam.targetMax.z) / 2 * scale.z * p.ppu;
    p.y = cy + (cam.targetMin.y + cam.targetMax.y) / 2 * scale.y * p.ppu;
}

void SceneDraw::placeBackdrop(const Camera& cam) {
    if (!cam.backdrop || cam.backdropMax.y <= cam.backdropMin.y || cam.backdropMax.z <= cam.backdropMin.z) return;
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    const Vec3 scale = worldScale(*cam.backdrop);
    const float lowY = cam.backdropMin.y * scale.y, highY = cam.backdropMax.y * scale.y;
    const float lowZ = cam.backdropMin.z * scale.z, highZ = cam.backdropMax.z * scale.z;
    if (highY <= lowY || highZ <= lowZ) return;
    // As the weapon's, unless the picture is wider or taller than the range reaches at that.
    const float ppu = std::max({pixelsPerUnit_, W / (highZ - lowZ), H / (highY - lowY)});
    Placed& p = placed_[placedCount_++];
    p.root = cam.backdrop;
    p.origin = cam.backdrop->position();
    p.ppu = ppu;
    const DrawPoint at = project(p.origin);
    p.x = std::clamp(at.x, W - highZ * ppu, -lowZ * ppu);
    p.y = std::clamp(at.y, H + lowY * ppu, highY * ppu);
}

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
    const Placed* placed = placedFor(t);
    const auto at = [&](Vec3 local) {
        const Vec3 p = t.toWorld(local);
        if (!placed) return project(p);
        return DrawPoint{placed->x + (p.z - placed->origin.z) * placed->ppu,
                         placed->y - (p.y - placed->origin.y) * placed->ppu};
    };
    const DrawPoint o = at({0.0f, 0.0f, 0.0f});
    const DrawPoint f = at({0.0f, 0.0f, 1.0f});
    const DrawPoint u = at({0.0f, 1.0f, 0.0f});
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
    if (std::abs(angle) < 0.01 && !mirrored) alignToPixels(c);
    c.blend = s.additive ? Blend::Add : Blend::Alpha;
    c.color = {255, 255, 255, toByte(s.alpha)};
    if (s.additive && comfort.reducedFlashing) {  // a flash, drawn as a steady glow
        const DrawCommand flash = c;
        list_.commands.pop_back();
        comfort.flash(list_, flash, s.alpha);
    }
}

const SceneDraw::Placed* SceneDraw::placedFor(const Transform& t) const {
    if (placedCount_ == 0) return nullptr;
    for (const Transform* up = &t; up; up = up->parent())
        for (std::size_t i = 0; i < placedCount_; ++i)
            if (placed_[i].root == up) return &placed_[i];
    return nullptr;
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

namespace {

void billboard(DrawList& list_, const Sprite& s, const Eye& eye) {
    // In perspective artwork faces the eye: placed at its object, as big as its object's scale
    // at that distance, turned only as its object's up axis leans on screen.
    const Transform& t = s.transform();
    const Vec3 at = t.position();
    const Vec3 cam = eye.toCamera(at);
    const float sx = (t.toWorld(Vec3::right()) - at).magnitude();
    const float sy = (t.toWorld(Vec3::up()) - at).magnitude();
    const float k = eye.focal / cam.z / kArtUnitsPerWorld;
    if (!(k * sx > 1e-5f) || !(k * sy > 1e-5f)) return;
    const Vec3 up = eye.inverse.rotate(t.up());
    const float turn = up.x * up.x + up.y * up.y > 1e-6f ? std::atan2(up.x, up.y) : 0.0f;
    const float cs = std::cos(turn), sn = std::sin(turn);
    const DrawPoint o = eye.screen(cam);
    DrawCommand& c = list_.add(DrawOp::Part);
    c.text = list_.addString(s.art);
    c.text2 = list_.addString(SceneDraw::variantOf(s));
    c.transform = {cs * k * sx, sn * k * sx, -sn * k * sy, cs * k * sy, o.x, o.y};
    c.x = s.origin.x;
    c.y = s.origin.y;
    c.w = k * sx;
    c.h = k * sy;
    c.size = turn / Quat::kDegToRad;
    if (std::abs(c.size) < 0.01f) alignToPixels(c);
    c.blend = s.additive ? Blend::Add : Blend::Alpha;
    c.color = {255, 255, 255, toByte(s.alpha)};
}

}  // namespace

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
        switch (kindOf(c)) {
            case Kind::Shape: {
                const auto& s = static_cast<const Shape&>(c);
                if (!s.isActiveAndEnabled()) break;
                const Vec3 shift = interpolationShift(o, alpha, step);
                const float z = eye.toCamera(s.transform().position() + shift).z;
                if (z > eye.nearPlane)
                    depthItems_.push_back(
                        {z, s.layer, depthItems_.size(), &s, nullptr, nullptr, 0, shift});
                break;
            }
            case Kind::Sprite: {
                const auto& s = static_cast<const Sprite&>(c);
                if (!s.isActiveAndEnabled() || s.hidden || s.alpha <= 0.0f) break;
                const float z = eye.toCamera(s.transform().position()).z;
                if (z > eye.nearPlane)
                    depthItems_.push_back(
                        {z, s.layer, depthItems_.size(), nullptr, &s, nullptr, 0, Vec3{}});
                break;
            }
            case Kind::Particles: {
                const auto& p = static_cast<const ParticleSystem&>(c);
                if (!p.isActiveAndEnabled()) break;
                for (std::size_t i = 0; i < p.particles().size(); ++i) {
                    const float z = eye.toCamera(p.particles()[i].position).z;
                    if (z > eye.nearPlane)
                        depthItems_.push_back(
                            {z, p.layer, depthItems_.size(), nullptr, nullptr, &p, i, Vec3{}});
                }
                break;
            }
            default:
                break;
        }
    });
    // Far first; at one depth (parts of one object) the lower layer first.
    std::sort(depthItems_.begin(), depthItems_.end(), [](const DepthItem& a, const DepthItem& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.layer != b.layer ? a.layer < b.layer : a.order < b.order;
    });
    for (const DepthItem& it : depthItems_) {
        if (it.sprite) {
            billboard(list_, *it.sprite, eye);
            continue;
        }
        if (it.shape && it.shape->kind == "box") {
            boxCommands(list_, *it.shape, eye, it.shift);
            continue;
        }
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
        const float grown = 1.0f + (p.growth - 1.0f) * life;
        const float size =
            std::clamp(p.startSize * grown * eye.focal / cam.z, 1.5f, 2.0f * std::max(W, H));
        // Neighbours in depth of one kind share one command.
        if (list_.commands.empty() || list_.commands.back().op != DrawOp::Particles) {
            DrawCommand& cmd = list_.add(DrawOp::Particles);
            cmd.first = static_cast<std::uint32_t>(list_.particles.size());
            cmd.flags = kSoft;
        }
        // Smoke and dust thicken as they are born and thin out as they spread.
        const float alpha = 0.8f * (1.0f - life) * std::min(1.0f, life * 10.0f + 0.3f);
        list_.particles.push_back({c.x, c.y, size, colour(p.color, alpha)});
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
    const float w = c.w * W, h = c.h * H;
    Label l;
    if (const auto* tg = dynamic_cast<const Toggle*>(&c)) {
        l = {&tg->label, TextRole::Button, (w - h) * 0.92f};
    } else if (const auto* b = dynamic_cast<const Button*>(&c)) {
        l = {b->label.empty() ? &b->sprite : &b->label, TextRole::Button, w * 0.92f};
    } else if (const auto* t = dynamic_cast<const TextLabel*>(&c)) {
        l = {&t->text, t->role(), w > 0 ? w : W};
    }
    if (l.text && l.text->empty()) l.text = nullptr;
    return l;
}

int SceneDraw::textSize(TextRole role) const {
    return textPixels(role, width_, height_);
}

int SceneDraw::linesIn(float height, TextRole role) const {
    // A control's name wraps onto a second line where the control is tall enough for it, rather
    // than losing its end ("Infinite ammo" on a narrow toggle).
    const float line = static_cast<float>(textSize(role)) * 1.2f;
    return height >= 2.0f * line ? 2 : 1;
}

namespace {
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
// Where a line of facts may break.
constexpr std::string_view kBreak = " \xC2\xB7 ";
constexpr std::size_t kMaxFits = 256;

/// `s` without its last UTF-8 character.
std::string_view dropLast(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && (static_cast<unsigned char>(s[n - 1]) & 0xC0u) == 0x80u) --n;
    return s.substr(0, n > 0 ? n - 1 : 0);
}
}  // namespace

std::string_view SceneDraw::fitted(std::string_view s, int pixels, float maxWidth, int lines) {
    if (!(maxWidth > 0.0f)) return s;
    const int width = static_cast<int>(std::lround(maxWidth));
    for (const Fit& f : fits_)
        if (f.pixels == pixels && f.width == width && f.lines == lines && f.text == s)
            return f.shown;
    if (fits_.size() >= kMaxFits) fits_.clear();
    const auto fits = [&](std::string_view t) {
        const float tw = measure_.width(t, pixels);
        return tw < 0.0f || tw <= maxWidth;
    };
    std::string scratch;
    // Shortened to what fits with an ellipsis after it.
    const auto shorten = [&](std::string_view t) {
        if (fits(t)) return std::string(t);
        for (std::string_view cut = dropLast(t); !cut.empty(); cut = dropLast(cut)) {
            while (!cut.empty() && cut.back() == ' ') cut.remove_suffix(1);
            scratch.assign(cut).append(kEllipsis);
            if (fits(scratch)) return scratch;
        }
        return std::string(kEllipsis);
    };
    Fit f{std::string(s), pixels, width, lines, {}};
    // Line by line, each the longest that fits, broken at a separator or else at a space; the
    // last line takes the rest, shortened if it must be.
    std::string_view rest = s;
    for (int line = 1; line < lines && !fits(rest); ++line) {
        std::size_t cut = std::string_view::npos, skip = 0;
        for (std::size_t at = rest.find(kBreak); at != std::string_view::npos;
             at = rest.find(kBreak, at + 1))
            if (fits(rest.substr(0, at))) cut = at, skip = kBreak.size();
        if (cut == std::string_view::npos)
            for (std::size_t at = rest.find(' '); at != std::string_view::npos;
                 at = rest.find(' ', at + 1))
                if (fits(rest.substr(0, at))) cut = at, skip = 1;
        if (cut == std::string_view::npos) break;
        f.shown.append(rest.substr(0, cut)).append("\n");
        rest.remove_prefix(cut + skip);
    }
    f.shown += shorten(rest);
    fits_.push_back(std::move(f));
    return fits_.back().shown;
}

void SceneDraw::clipTo(bool on, const float* box) {
    int b[4] = {0, 0, 0, 0};
    if (on) {
        const float W = static_cast<float>(width_), H = static_cast<float>(height_);
        b[0] = static_cast<int>(std::lround(box[0] * W));
        b[1] = static_cast<int>(std::lround(box[1] * H));
        b[2] = std::max(0, static_cast<int>(std::lround((box[0] + box[2]) * W)) - b[0]);
        b[3] = std::max(0, static_cast<int>(std::lround((box[1] + box[3]) * H)) - b[1]);
    }
    if (on == clipping_ && std::equal(b, b + 4, clipBox_)) return;
    clipping_ = on;
    std::copy(b, b + 4, clipBox_);
    DrawCommand& c = list_.add(DrawOp::Clip);
    c.x = static_cast<float>(b[0]);
    c.y = static_cast<float>(b[1]);
    c.w = static_cast<float>(b[2]);
    c.h = static_cast<float>(b[3]);
}

void SceneDraw::drawTile(const Button& b, const std::string& art, float x, float y, float w,
                         float h, float grow) {
    const Rgba white{255, 255, 255, 255};
    const float pad = std::round(std::min(w, h) * 0.05f);
    const float name = static_cast<float>(textSize(TextRole::Button)) * grow;
    const float body = static_cast<float>(textSize(TextRole::Body)) * grow;
    const std::string_view facts = b.detail.empty()
                                       ? std::string_view{}
                                       : fitted(b.detail, static_cast<int>(body), w - 2 * pad, 3);
    const float factLines =
        facts.empty() ? 0.0f : static_cast<float>(1 + std::count(facts.begin(), facts.end(), '\n'));
    // The text band along the bottom: the name, then the facts a line each.
    const float band = name * 1.3f + factLines * body * 1.25f + pad * 0.5f;
    picture(art, x + pad, y + pad, w - 2 * pad, h - band - 1.5f * pad);
    float line = y + h - pad - band + name * 0.65f;
    if (const Label l = labelOf(b); l.text)
        text(*l.text, x + w / 2, line, white, TextRole::Button, w - 2 * pad, 1, grow);
    line += name * 0.65f + body * 0.65f;
    for (std::size_t at = 0; at < facts.size();) {
        const std::size_t end = std::min(facts.find('\n', at), facts.size());
        text(facts.substr(at, end - at), x + w / 2, line, {200, 206, 214, 255}, TextRole::Body,
             0.0f, 1, grow);
        line += body * 1.25f;
        at = end + 1;
    }
}

void SceneDraw::drawScrollCue(const ScrollRect& s) {
    if (!s.vertical || s.contentHeight <= s.h + 1e-4f) return;
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    const float x = s.x * W, y = s.y * H, w = s.w * W, h = s.h * H;
    const float at = s.normalizedPosition().y;
    const float band = std::min(h * 0.25f, static_cast<float>(textSize(TextRole::Title)) * 2.0f);
    const Rgba solid = colour(background_), clear = colour(background_, 0.0f);
    const auto fade = [&](float top, Rgba from, Rgba to) {
        DrawCommand& c = list_.add(DrawOp::Gradient);
        c.x = x;
        c.y = top;
        c.w = w;
        c.h = band;
        c.color = from;
        c.color2 = to;
    };
    // More above: a fade at the top; more below: at the bottom.
    if (at > 1e-3f) fade(y, solid, clear);
    if (at < 1.0f - 1e-3f) fade(y + h - band, clear, solid);
}

void SceneDraw::drawUi() {
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    const Rgba white{255, 255, 255, 255};
    clipping_ = false;
    const ScrollRect* cueAfter = nullptr;  // the scroll view whose content is being drawn
    for (UiControl* c : controls_) {
        // A scroll view's cue goes over its content, under whatever comes after it.
        if (cueAfter && !c->clipped) {
            clipTo(false, nullptr);
            drawScrollCue(*cueAfter);
            cueAfter = nullptr;
        }
        clipTo(c->clipped, c->clip);
        if (auto* s = dynamic_cast<ScrollRect*>(c)) cueAfter = s;
        // A control's own scale (a button's punch) grows or shrinks it about its centre.
        const Vec3 scale = c->transform().localScale();
        const float sx = std::isfinite(scale.x) ? std::clamp(scale.x, 0.0f, 4.0f) : 1.0f;
        const float sy = std::isfinite(scale.y) ? std::clamp(scale.y, 0.0f, 4.0f) : 1.0f;
        const float w = c->w * W * sx, h = c->h * H * sy;
        const float x = (c->x + c->w * (1.0f - sx) / 2) * W,
                    y = (c->y + c->h * (1.0f - sy) / 2) * H;
        // Text grows with a punch and never shrinks below its role's size.
        const float grow = std::max(1.0f, sy);
        const Label label = labelOf(*c);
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
                text(*label.text, x + h + (w - h) / 2, y + h / 2, white, label.role,
                     label.maxWidth * sx, linesIn(h, label.role), grow);
        } else if (auto* b = dynamic_cast<Button*>(c)) {
            list_.rect(x, y, w, h, colour({0.18f, 0.2f, 0.24f}, b->interactable ? 1.0f : 0.5f));
            list_.frame(x, y, w, h, 2.0f, colour({0.6f, 0.65f, 0.7f}));
            if (const auto pic = pictures_.find(b->sprite); pic != pictures_.end())
                drawTile(*b, pic->second, x, y, w, h, grow);
            else if (label.text)
                text(*label.text, x + w / 2, y + h / 2, white, label.role, label.maxWidth * sx,
                     linesIn(h, label.role), grow);
        } else if (auto* s = dynamic_cast<Slider*>(c)) {
            list_.rect(x, y + h * 0.4f, w, h * 0.2f, colour({0.3f, 0.3f, 0.3f}));
            const float span = s->maxValue - s->minValue;
            const float f = span != 0.0f ? (s->value - s->minValue) / span : 0.0f;
            list_.rect(x, y + h * 0.4f, w * std::clamp(f, 0.0f, 1.0f), h * 0.2f,
                       colour({0.2f, 0.8f, 0.3f}));
        } else if (auto* l = dynamic_cast<TextLabel*>(c)) {
            // A text keeps its size when its control is scaled.
            if (label.text)
                text(*label.text, x + w / 2, y + h / 2, colour(l->color), label.role,
                     label.maxWidth);
        }
    }
    clipTo(false, nullptr);
    if (cueAfter) drawScrollCue(*cueAfter);
    for (SegmentDisplay* d : displays_) drawSegments(*d);
    if (engine_.ads().bannerShowing()) {
        const float bh = H * 0.07f;
        list_.rect(0, H - bh, W, bh, colour({0.95f, 0.95f, 0.9f}));
        text("AD  Range Day: try every weapon", W / 2, H - bh / 2, colour({0.2f, 0.2f, 0.2f}),
             TextRole::Body, W * 0.96f);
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
    const ScreenBox box = displayBox(d, engine_.ui().wide());
    float x = box.x * W, y = box.y * H, w = box.w * W, h = box.h * H;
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

float SceneDraw::text(std::string_view s, float cx, float cy, Rgba color, TextRole role,
                      float maxWidth, int lines, float grow) {
    const int pixels = static_cast<int>(static_cast<float>(textSize(role)) * grow);
    if (s.empty()) return static_cast<float>(pixels);
    const std::string_view shown = fitted(s, pixels, maxWidth, lines);
    const std::size_t count =
        1 + static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n'));
    const float step = static_cast<float>(pixels) * 1.2f;
    float y = cy - step * static_cast<float>(count - 1) / 2;
    for (std::size_t at = 0; at <= shown.size(); y += step) {
        const std::size_t end = std::min(shown.find('\n', at), shown.size());
        DrawCommand& c = list_.add(DrawOp::Text);
        c.text = list_.addString(shown.substr(at, end - at));
        c.x = cx;
        c.y = y;
        c.w = maxWidth;
        c.size = static_cast<float>(pixels);
        c.color = color;
        c.tag = static_cast<std::uint8_t>(role);
        at = end + 1;
    }
    return static_cast<float>(pixels);
}

void SceneDraw::drawOverlays() {
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    const int stat = textSize(TextRole::ReadOut);
    if (statsShown_ && frameSeconds_ > 0.0) {
        char stats[96];
        const int n = std::snprintf(stats, sizeof stats, "%.0f fps  %.1f ms  %s",
                                    1.0 / frameSeconds_, frameSeconds_ * 1000.0, pacing_.c_str());
        const std::string_view s(
            stats, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof stats) - 1)));
        const float w = measure_.width(s, stat), h = measure_.lineHeight(s, stat);
        if (w >= 0.0f && h > 0.0f) {
            list_.rect(4, 4, w + 8, h + 4, rgba(0, 0, 0, 0.6f));
            text(s, 8 + w / 2, 6 + h / 2, rgba(0.6f, 1.0f, 0.6f), TextRole::ReadOut);
        }
    }
    if (noticeLeft_ > 0.0f && !notice_.empty()) {
        const float y = H * 0.5f;
        const float line = static_cast<float>(textSize(TextRole::Body)) * 1.25f;
        list_.rect(0, y - line, W, line * 2, rgba(0, 0, 0, 0.7f));
        text(notice_, W / 2, y, rgba(1, 1, 1), TextRole::Body, W * 0.96f);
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

    const float cx = c.x + c.w / 2;
    const auto cardText = [&](StringRef s, float cy, TextRole role, Rgba color) {
        if (s.length == 0) return;
        DrawCommand& t = list_.add(DrawOp::Text);
        t.text = s;
        t.x = cx;
        t.y = cy;
        t.size = static_cast<float>(textSize(role));
        t.color = color;
        t.flags = kRegularFont;
        t.tag = static_cast<std::uint8_t>(role);
    };
    const TextRole small = TextRole::Body, big = TextRole::Title;
    cardText(list_.addString("SIMULATED AD"), c.y + c.h * 0.16f, small, {150, 110, 20, 255});
    cardText(list_.addString(ad->headline()), c.y + c.h * 0.45f, big, {30, 30, 30, 255});
    cardText(list_.addString("Tap the card to visit, X to close"), c.y + c.h * 0.62f, small,
             {80, 80, 80, 255});
    cardText(list_.addString("unit ", ad->unitId()), c.y + c.h * 0.9f, small, {120, 120, 120, 255});
}

}  // namespace rd
