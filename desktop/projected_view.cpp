/*
 * Draws the engine's world through a perspective camera and, in a separate call, the full-screen
 * fades. The world pass takes the camera's pose, paints sky and ground bands that meet at the
 * horizon, gathers shapes and particles from the active and persistent scenes into one list, and
 * paints that list from far to near. There is no depth buffer, so paint order alone decides what
 * covers what. Nothing is kept here between calls.
 */
#include "desktop/projected_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "desktop/comfort.h"
#include "desktop/renderer.h"
#include "engine/engine.h"
#include "platform/destruction.h"
#include "platform/particles.h"
#include "platform/projection.h"
#include "platform/physics.h"
#include "platform/time.h"
#include "platform/visual.h"

namespace rd {

namespace {

SDL_Color toColor(Vec3 c, float alpha) {
    // Adding 0.5 before the cast rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. The clamp keeps
    // out-of-range values from wrapping in the byte.
    auto ch = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {ch(c.x), ch(c.y), ch(c.z), ch(alpha)};
}

/// Camera space: x right, y up, z away from the eye.
struct Eye {
    Vec3 position;
    // The conjugate of the view rotation, which undoes it as long as the quaternion has unit
    // length.
    Quat inverse;
    float focal = 1.0f;  // pixels at one metre
    float cx = 0.0f, cy = 0.0f;
    float nearPlane = 0.3f;

    Vec3 toCamera(Vec3 world) const { return inverse.rotate(world - position); }
    // Divides by cam.z, so callers check the depth first. The y term is subtracted because screen
    // rows grow downwards: with focal 500 and cy 300, a point 1 m up and 5 m away lands at 300 -
    // 100 = 200.
    SDL_FPoint screen(Vec3 cam) const { return {cx + focal * cam.x / cam.z, cy - focal * cam.y / cam.z}; }
};

// One entry of the paint list: a shape if `shape` is set, otherwise particle number `particle` of
// `system`. It borrows from the scenes, so they must not change until the list is painted.
struct Item {
    float depth;
    int layer;
    const Shape* shape;
    const ParticleSystem* system;
    std::size_t particle;
    Vec3 shift;  // from the last fixed step's pose to where an interpolated body is drawn
};

/// An interpolated rigid body is drawn between its last two fixed steps: `alpha` of the way
/// from the step before to the last one (the engine keeps only the last pose and the velocity
/// that led to it).
Vec3 interpolationShift(const GameObject& o, float alpha, float step) {
    // The nearest body decides, starting with the object itself, so child shapes shift together
    // with the body that carries them.
    for (const GameObject* g = &o; g; g = g->parent())
        if (const auto* b = g->getComponent<RigidBody>()) {
            if (b->interpolation != RigidBody::Interpolation::Interpolate || b->isKinematic) return {};
            // With alpha 0.25, a step of 0.02 s and 4 m/s, the shift is 4 * -0.02 * 0.75 = -0.06
            // m, back towards the earlier pose.
            return b->velocity() * (-step * (1.0f - alpha));
        }
    return {};
}

void fill(SDL_Renderer* r, const std::vector<SDL_FPoint>& pts, Vec3 color, float alpha) {
    if (pts.size() < 3) return;
    const SDL_Color c = toColor(color, alpha);
    std::vector<SDL_Vertex> verts;
    verts.reserve(pts.size());
    for (SDL_FPoint p : pts) verts.push_back({p, c, {0, 0}});
    const std::vector<int> idx = SceneRenderer::triangulate(pts);
    // An empty vector may give a null index pointer, which SDL takes as an order to use the
    // vertices in threes as they come.
    if (!idx.empty())
        SDL_RenderGeometry(r, nullptr, verts.data(), static_cast<int>(verts.size()), idx.data(), static_cast<int>(idx.size()));
}

/// A band from y0 to y1 across the picture, shaded from `top` to `bottom`.
void band(SDL_Renderer* r, float w, float y0, float y1, Vec3 top, Vec3 bottom) {
    if (y1 <= y0) return;
    const SDL_Color a = toColor(top, 1.0f), b = toColor(bottom, 1.0f);
    const SDL_Vertex v[4] = {{{0, y0}, a, {0, 0}}, {{w, y0}, a, {0, 0}}, {{w, y1}, b, {0, 0}}, {{0, y1}, b, {0, 0}}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r, nullptr, v, 4, idx, 6);
}

void drawShape(SDL_Renderer* r, const Eye& eye, const Shape& s, Vec3 shift) {
    const Transform& t = s.transform();
    std::vector<SDL_FPoint> pts;
    bool visible = true;
    auto add = [&](float x, float y) {
        // The shift is a world-space offset, so it is added after the local point has been
        // transformed.
        const Vec3 cam = eye.toCamera(t.toWorld({x, y, 0.0f}) + shift);
        // The caller tests only the depth of the shape's origin; a corner can still be nearer,
        // where the division by z would blow up or mirror it.
        if (cam.z < eye.nearPlane) visible = false;
        else pts.push_back(eye.screen(cam));
    };
    if (s.kind == "polygon" || s.kind == "line") {
        for (Vec3 p : s.points) add(p.x, p.y);
    } else if (s.kind == "ellipse") {
        constexpr int n = 28;
        for (int i = 0; i < n; ++i) {
            // The size is the full width, so half of it is the radius: size.x of 2 gives x from -1
            // to 1.
            const float a = 6.2831853f * static_cast<float>(i) / n;
            add(0.5f * s.size.x * std::cos(a), 0.5f * s.size.y * std::sin(a));
        }
    } else {
        // Any other kind is drawn as a rectangle centred on the transform's origin.
        const float hw = 0.5f * s.size.x, hh = 0.5f * s.size.y;
        add(-hw, -hh);
        add(hw, -hh);
        add(hw, hh);
        add(-hw, hh);
    }
    if (!visible) return;  // partly behind the eye: not worth clipping for the few that are
    if (s.kind == "line") {
        const SDL_Color c = toColor(s.color, s.alpha);
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
        for (std::size_t i = 1; i < pts.size(); ++i) SDL_RenderDrawLineF(r, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    } else {
        fill(r, pts, s.color, s.alpha);
    }
}

}  // namespace

// Returns false with nothing drawn if no active perspective camera is found. The renderer's blend
// mode is used as it stands, and the alpha of shapes and particles depends on it.
bool drawPerspectiveWorld(SDL_Renderer* renderer, Engine& engine, int width, int height, ComfortView* comfort) {
    PerspectiveCamera* pc = engine.findComponent<PerspectiveCamera>();
    if (!pc || !pc->isActiveAndEnabled()) return false;
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    Eye eye;
    eye.position = pc->transform().position();
    eye.inverse = pc->transform().rotation().conjugate();
    if (comfort) {
        Quat rotation = pc->transform().rotation();
        comfort->cameraPose(*pc, eye.position, rotation);
        // Taken again after cameraPose(), which receives the rotation as a variable it can change.
        eye.inverse = rotation.conjugate();
    }
    const float fov = std::clamp(pc->fieldOfView, 10.0f, 150.0f) * Quat::kDegToRad;
    // Half the height over the tangent of half the vertical angle: H = 600 at 90 degrees gives 300
    // / 1 = 300. The clamp above keeps the tangent finite and above zero.
    eye.focal = 0.5f * H / std::tan(0.5f * fov);
    eye.cx = 0.5f * W;
    eye.cy = 0.5f * H;
    eye.nearPlane = std::max(0.01f, pc->nearPlane);

    // The horizon: where a point far ahead on the level of the eye lands.
    Vec3 ahead = pc->transform().forward();
    ahead.y = 0.0f;
    // Looking straight up or down leaves no level direction to normalise, so world forward stands
    // in.
    if (ahead.sqrMagnitude() < 1e-6f) ahead = Vec3::forward();
    const Vec3 far = eye.toCamera(eye.position + ahead.normalized() * 1.0e5f);
    // A point behind the eye has no usable projection, so mid-picture is used then. The clamp
    // keeps both bands inside the picture.
    const float horizon = std::clamp(far.z > 0.0f ? eye.screen(far).y : 0.5f * H, 0.0f, H);
    band(renderer, W, 0.0f, horizon, pc->sky, pc->horizon);
    band(renderer, W, horizon, H, pc->farGround, pc->ground);

    Time& time = engine.time();
    const float step = time.fixedDeltaTime();
    const std::int64_t stepNs = std::max<std::int64_t>(Time::toNs(step), 1);
    // How far the game clock is past the last fixed step: 5 ms into a 20 ms step gives 0.25.
    // Subtracting whole nanoseconds first keeps precision however long the game has run.
    const float alpha = std::clamp(static_cast<float>(static_cast<double>(time.gameNs() - time.fixedClockNs()) /
                                                      static_cast<double>(stepNs)),
                                   0.0f, 1.0f);
    std::vector<Item> items;
    for (Scene* scene : {engine.activeScene(), &engine.persistentScene()}) {
        if (!scene) continue;
        for (const auto& o : scene->objects()) {
            if (!o->activeInHierarchy() || o->destroyed()) continue;
            for (const auto& c : o->components()) {
                if (auto* s = dynamic_cast<const Shape*>(c.get()); s && s->isActiveAndEnabled()) {
                    const Vec3 shift = interpolationShift(*o, alpha, step);
                    const float z = eye.toCamera(s->transform().position() + shift).z;
                    if (z > eye.nearPlane) items.push_back({z, s->layer, s, nullptr, 0, shift});
                } else if (auto* p = dynamic_cast<const ParticleSystem*>(c.get()); p && p->isActiveAndEnabled()) {
                    for (std::size_t i = 0; i < p->particles().size(); ++i) {
                        const float z = eye.toCamera(p->particles()[i].position).z;
                        // Particles are listed singly, so shapes can be painted between those of
                        // one system.
                        if (z > eye.nearPlane) items.push_back({z, p->layer, nullptr, p, i, Vec3{}});
                    }
                }
            }
        }
    }
    // Far first; at one depth (parts of one object) the lower layer first.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        // Compared exactly, since a tolerance would break the consistent ordering the sort
        // requires. Full ties keep the order in which they were gathered.
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.layer < b.layer;
    });
    for (const Item& it : items) {
        if (it.shape) {
            drawShape(renderer, eye, *it.shape, it.shift);
            continue;
        }
        const ParticleSystem& p = *it.system;
        const auto& part = p.particles()[it.particle];
        // A lifetime of zero or less counts as fully spent, which avoids the division and leaves
        // the particle transparent.
        const float life = p.lifetime > 0.0f ? std::clamp(part.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
        const Vec3 cam = eye.toCamera(part.position);
        const SDL_FPoint c = eye.screen(cam);
        // Particles double in size over their life: startSize 0.1 at half life, focal 500 and 5 m
        // gives 0.1 * 1.5 * 500 / 5 = 15 pixels.
        const float size = std::max(1.5f, p.startSize * (1.0f + life) * eye.focal / cam.z);
        const SDL_Color col = toColor(p.color, 0.8f * (1.0f - life));
        SDL_SetRenderDrawColor(renderer, col.r, col.g, col.b, col.a);
        const SDL_FRect r{c.x - size / 2, c.y - size / 2, size, size};
        SDL_RenderFillRectF(renderer, &r);
    }
    return true;
}

void drawScreenFades(SDL_Renderer* renderer, Engine& engine, int width, int height, ComfortView* comfort) {
    const Scene* scene = engine.activeScene();
    if (comfort) {
        std::vector<std::pair<Vec3, float>> fades;
        if (scene)
            for (const auto& o : scene->objects()) {
                if (!o->activeInHierarchy() || o->destroyed()) continue;
                for (const auto& c : o->components())
                    if (auto* f = dynamic_cast<const ScreenFade*>(c.get()); f && f->alpha() > 0.0f)
                        fades.emplace_back(f->startColor, f->alpha());
            }
        // Called even when the list is empty or there is no scene; the drawing is then wholly left
        // to the ComfortView.
        comfort->drawFades(renderer, width, height, fades);
        return;
    }
    if (!scene) return;
    for (const auto& o : scene->objects()) {
        if (!o->activeInHierarchy() || o->destroyed()) continue;
        for (const auto& c : o->components()) {
            // Without a ComfortView each visible fade covers the whole picture in turn, so several
            // of them stack in scene order.
            auto* f = dynamic_cast<const ScreenFade*>(c.get());
            if (!f || f->alpha() <= 0.0f) continue;
            const SDL_Color col = toColor(f->startColor, f->alpha());
            SDL_SetRenderDrawColor(renderer, col.r, col.g, col.b, col.a);
            const SDL_FRect r{0, 0, static_cast<float>(width), static_cast<float>(height)};
            SDL_RenderFillRectF(renderer, &r);
        }
    }
}

}  // namespace rd
