/*
 * Breaks objects into boxes of rubble, and holds the timed helpers and moving walls that go with a
 * blast. A wall or other caller sets off Destructible::breakApart(), which cuts the object into
 * cells and hands them to the DestructionManager found through its static instance. The manager
 * owns the DebrisWorld, steps it at the fixed time step and copies the poses of the boxes to the
 * pieces' transforms. Its list pieces_ runs from oldest to newest, and each piece refers to its
 * box by an index, with -1 for none. ScreenFade and DisableAfter stand apart from this and run on
 * game time.
 */
#include "platform/destruction.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "platform/app.h"
#include "platform/particles.h"
#include "platform/time.h"
#include "platform/visual.h"

namespace rd {

namespace {

constexpr int kMaxCellsPerAxis = 8;

float groundDistance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Two points one above the other give no direction on the ground; forward is returned then, which
// also avoids a division by zero.
Vec3 groundDirection(Vec3 from, Vec3 to) {
    Vec3 d{to.x - from.x, 0.0f, to.z - from.z};
    const float m = d.magnitude();
    return m > 0.0f ? d / m : Vec3::forward();
}

}  // namespace

// --- ScreenFade -------------------------------------------------------------------------------

void ScreenFade::describe(ClassBuilder<ScreenFade>& c) {
    c.field("startColor", &ScreenFade::startColor)
        .field("startAlpha", &ScreenFade::startAlpha)
        .field("fadeLength", &ScreenFade::fadeLength);
}

// Takes over a fade that has run out before adding a component. One still running is left alone,
// so fades started close together overlap, each with its own colour and clock.
ScreenFade& ScreenFade::addTo(GameObject& object, Vec3 color, float alpha, float fadeLength) {
    ScreenFade* fade = nullptr;
    for (const auto& c : object.components())
        if (auto* f = dynamic_cast<ScreenFade*>(c.get()); f && f->finished_) {
            fade = f;
            break;
        }
    if (fade) {
        fade->finished_ = false;
        fade->setEnabled(true);
    } else {
        fade = object.addComponent<ScreenFade>();
    }
    fade->startColor = color;
    fade->startAlpha = alpha;
    fade->fadeLength = fadeLength;
    fade->startNs_ = object.engine().time().gameNs();
    object.engine().trace().event("fade").str("op", "start").vec("color", color).num("alpha", alpha)
        .num("seconds", fadeLength);
    return *fade;
}

void ScreenFade::onEnable() { startNs_ = time().gameNs(); }

// Falls in a straight line from startAlpha to 0: with a startAlpha of 0.8 and a length of 2 s, the
// value after 0.5 s is 0.75 * 0.8 = 0.6. A length of zero or less gives 0 and keeps the division
// below from having a zero divisor.
float ScreenFade::alpha() const {
    if (finished_ || !isActiveAndEnabled()) return 0.0f;
    const std::int64_t len = Time::toNs(fadeLength);
    if (len <= 0) return 0.0f;
    const double t = static_cast<double>(time().gameNs() - startNs_) / static_cast<double>(len);
    return static_cast<float>(std::clamp(1.0 - t, 0.0, 1.0)) * startAlpha;
}

void ScreenFade::onUpdate() {
    if (time().gameNs() - startNs_ < Time::toNs(fadeLength)) return;
    finished_ = true;
    engine().trace().event("fade").str("op", "end");
    setEnabled(false);
}

// --- DisableAfter -----------------------------------------------------------------------------

void DisableAfter::describe(ClassBuilder<DisableAfter>& c) {
    c.field("seconds", &DisableAfter::seconds).field("removeItself", &DisableAfter::removeItself);
}

DisableAfter& DisableAfter::addTo(GameObject& object) {
    if (auto* d = object.getComponent<DisableAfter>()) {
        d->removed_ = false;
        // Set here as well as in onEnable(), so that the count starts over even when the component
        // was enabled all along.
        d->enabledNs_ = object.engine().time().gameNs();
        d->setEnabled(true);
        return *d;
    }
    return *object.addComponent<DisableAfter>();
}

void DisableAfter::onEnable() {
    enabledNs_ = time().gameNs();
    removed_ = false;
}

void DisableAfter::onUpdate() {
    if (time().gameNs() - enabledNs_ < Time::toNs(seconds)) return;
    engine().trace().event("disableAfter").str("object", gameObject().name()).num("seconds", seconds);
    // Read before the object is switched off, so the choice does not depend on anything that call
    // sets going.
    const bool removing = removeItself;
    gameObject().setActive(false);
    if (removing) {
        removed_ = true;
        setEnabled(false);
    }
}

// --- Pieces and destructibles -----------------------------------------------------------------

void DebrisPiece::describe(ClassBuilder<DebrisPiece>& c) { c.recyclable().field("body", &DebrisPiece::body); }

// Covers pieces destroyed from elsewhere. Those the manager drops itself already have a body of
// -1, so their box is not removed a second time.
void DebrisPiece::onDestroy() {
    if (DestructionManager* m = DestructionManager::instance) m->forget(*this);
}

void Destructible::describe(ClassBuilder<Destructible>& c) {
    c.recyclable()
        .listsLive()
        .field("size", &Destructible::size)
        .field("cells", &Destructible::cells)
        .field("color", &Destructible::color)
        .field("topColor", &Destructible::topColor)
        .field("pieceMass", &Destructible::pieceMass);
}

// Returns how many pieces were made, or 0 if it is already broken or there is no manager. Without
// a manager broken_ stays false, so a later call can still break it.
int Destructible::breakApart(Vec3 push) {
    DestructionManager* m = DestructionManager::instance;
    if (broken_ || !m) return 0;
    broken_ = true;
    // A typo in a scene (1000 cells a side) must not make a billion boxes.
    auto cut = [](float n) { return std::clamp(static_cast<int>(n), 1, kMaxCellsPerAxis); };
    // Fractions are cut off and the result held to 1 to 8: 3.9 gives 3, 0 gives 1 and 1000 gives
    // 8, so one object makes at most 512 pieces.
    const int nx = cut(cells.x);
    const int ny = cut(cells.y);
    const int nz = cut(cells.z);
    const Vec3 cell{size.x / static_cast<float>(nx), size.y / static_cast<float>(ny), size.z / static_cast<float>(nz)};
    // A hair smaller than the cell, so neighbours do not start out overlapping.
    const Vec3 half = cell * 0.48f;
    const Vec3 origin = transform().position();
    const Quat rot = transform().rotation();
    Random& r = random();
    const float strength = push.magnitude();
    int made = 0;
    for (int iy = 0; iy < ny; ++iy)
        for (int ix = 0; ix < nx; ++ix)
            for (int iz = 0; iz < nz; ++iz) {
                // The object's origin is at the middle of its base, so x and z are centred and y
                // counts up from 0. A width of 4 in 2 cells puts the centres at x = -1 and 1; a
                // height of 3 in 3 cells puts them at y = 0.5, 1.5 and 2.5.
                const Vec3 local{-size.x * 0.5f + (static_cast<float>(ix) + 0.5f) * cell.x,
                                 (static_cast<float>(iy) + 0.5f) * cell.y,
                                 -size.z * 0.5f + (static_cast<float>(iz) + 0.5f) * cell.z};
                // Higher pieces catch more of the wave.
                const float lift = 0.3f + 0.7f * (static_cast<float>(iy) + 1.0f) / static_cast<float>(ny);
                // Scaled by the strength of the push, so a harder blow scatters more widely. The y
                // part is above zero, which throws the pieces up a little.
                const Vec3 scatter{r.range(-0.25f, 0.25f), r.range(0.1f, 0.5f), r.range(-0.25f, 0.25f)};
                const Vec3 impulse = push * lift + scatter * strength;
                // A negative topColor.x means there is no separate top colour. An object one cell
                // high has no top layer and keeps its main colour.
                const bool top = iy == ny - 1 && ny > 1 && topColor.x >= 0.0f;
                if (m->addPiece(origin + rot.rotate(local), rot, half, pieceMass, impulse, top ? topColor : color)) ++made;
            }
    engine().trace().event("debris").str("op", "break").str("object", gameObject().name()).num("pieces", made);
    gameObject().setActive(false);
    return made;
}

// --- Walls ------------------------------------------------------------------------------------

void DustWall::describe(ClassBuilder<DustWall>& c) {
    c.recyclable().field("fixedFrom", &DustWall::fixedFrom).field("dustBurst", &DustWall::dustBurst, FieldRange::count());
}

void DustWall::onStart() { player_ = findWithTag("Player"); }

// Fires once, when the wall is at least as far from fixedFrom as the player. With the player 10 m
// out, nothing happens at 9.9 m and the dust goes up at 10 m. Height plays no part.
void DustWall::onFixedUpdate() {
    if (reached_ || !player_ || player_->destroyed()) return;
    const Vec3 here = transform().position();
    if (groundDistance(fixedFrom, here) < groundDistance(fixedFrom, player_->transform().position())) return;
    reached_ = true;
    engine().trace().event("wall").str("op", "reached").str("wall", "dust").str("object", gameObject().name());
    raiseDust(gameObject());
}

void DustWall::raiseDust(GameObject& o) {
    // Every active particle system at and below the wall, parents first, as they are listed.
    if (!o.activeInHierarchy()) return;
    for (const auto& c : o.components())
        if (auto* p = dynamic_cast<ParticleSystem*>(c.get()); p && !p->destroyed()) {
            // play() starts the steady flow and emit() adds the burst at once; a system already
            // playing still gets its burst.
            p->play();
            p->emit(dustBurst);
        }
    for (GameObject* k : o.children()) raiseDust(*k);
}

void ShockWall::describe(ClassBuilder<ShockWall>& c) {
    c.recyclable().field("origin", &ShockWall::origin).field("push", &ShockWall::push).field("band", &ShockWall::band);
}

// The wall's distance from origin is the radius of the shock. Whole objects inside it are broken
// first, so the pieces they leave are already in the manager's list when the ring behind the front
// is pushed.
void ShockWall::onFixedUpdate() {
    DestructionManager* m = DestructionManager::instance;
    if (!m) return;
    const float radius = groundDistance(origin, transform().position());
    scratch_.clear();
    m->wholeDestructibles(scratch_);
    // This walks a copy of the manager's selection, so breaking an object cannot disturb the list
    // being read.
    for (Destructible* d : scratch_) {
        const Vec3 at = d->transform().position();
        if (groundDistance(origin, at) > radius) continue;
        engine().trace().event("wall").str("op", "break").str("wall", "shock").str("object", d->gameObject().name());
        d->breakApart(groundDirection(origin, at) * push + Vec3::up() * (push * 0.3f));
    }
    // Only the ring just behind the front is pushed: at a radius of 20 and a band of 3, pieces
    // from 17 to 20 out. The force is given anew on each fixed update while a piece is in the
    // ring.
    m->pushPieces(origin, radius - band, radius, push * 2.0f);
}

// --- DestructionManager -----------------------------------------------------------------------

DestructionManager* DestructionManager::instance = nullptr;

DestructionManager::DestructionManager() : world_(std::make_unique<DebrisWorld>()) {}
DestructionManager::~DestructionManager() = default;

void DestructionManager::describe(ClassBuilder<DestructionManager>& c) {
    c.field("maxPersistentDebris", &DestructionManager::maxPersistentDebris, FieldRange::count())
        .field("pieceTemplate", &DestructionManager::pieceTemplate)
        .field("clearance", &DestructionManager::clearance, FieldRange::atLeast(0.0))
        .field("clearancePush", &DestructionManager::clearancePush, FieldRange::atLeast(0.0));
}

// The newest manager takes over as instance; onDestroy() clears the pointer only if it still
// refers to the one going away.
void DestructionManager::onCreate() { instance = this; }

void DestructionManager::onStart() { eye_ = findWithTag("Player"); }

// Mirrors the part of v that heads for the eye and leaves height and sideways motion as they are.
// With the piece on the +x side, {-3, 2, 1} becomes {3, 2, 1}. It uses the eye position stored by
// the last keepClear().
Vec3 DestructionManager::awayFromEye(Vec3 at, Vec3 v) const {
    if (!haveEye_) return v;
    const Vec3 out = groundDirection(eyeAt_, at);
    const float along = v.x * out.x + v.z * out.z;
    if (along >= 0.0f) return v;
    return {v.x - 2.0f * along * out.x, v.y, v.z - 2.0f * along * out.z};
}

// Removes rubble lying still too near the eye and pushes away what is still moving there. A
// clearance of 0 turns this off, and with it the mirroring in awayFromEye().
void DestructionManager::keepClear() {
    haveEye_ = clearance > 0.0f && eye_ && !eye_->destroyed();
    if (!haveEye_) return;
    eyeAt_ = eye_->transform().position();
    // Pieces that stay are moved down over the gaps in one pass, which keeps them in order of age
    // as trim() needs.
    std::size_t kept = 0;
    std::int64_t removed = 0;
    for (DebrisPiece* p : pieces_) {
        if (p->body >= 0) {
            const Vec3 at = world_->position(p->body);
            if (groundDistance(eyeAt_, at) < clearance) {
                if (world_->resting(p->body)) {
                    world_->remove(p->body);
                    // DebrisWorld gives a freed index to the next box added, so an old index kept
                    // here could come to move or remove another piece's box.
                    p->body = -1;
                    engine().destroy(&p->gameObject());
                    ++removed;
                    continue;
                }
                world_->accelerate(p->body, groundDirection(eyeAt_, at) * clearancePush);
            }
        }
        pieces_[kept++] = p;
    }
    pieces_.resize(kept);
    if (removed > 0) engine().trace().event("debris").str("op", "clear").num("count", removed);
}

void DestructionManager::onDestroy() {
    if (instance == this) instance = nullptr;
    pieces_.clear();
}

void DestructionManager::setMaxPersistentDebris(int limit) {
    maxPersistentDebris = limit;
    const std::size_t before = pieces_.size();
    trim(false);
    engine().trace().event("debris").str("op", "limit").num("limit", limit)
        .num("removed", static_cast<std::int64_t>(before - pieces_.size()));
}

// A negative limit counts as 0. With 12 pieces and a limit of 10 the surplus is 2, and pieces_[0]
// and pieces_[1] go. The loop relies on pieces_ keeping its order and length until the erase after
// it.
void DestructionManager::trim(bool traceIt) {
    const std::size_t keep = static_cast<std::size_t>(std::max(0, maxPersistentDebris));
    if (pieces_.size() <= keep) return;
    const std::size_t surplus = pieces_.size() - keep;
    // Oldest first: they have lain about longest.
    for (std::size_t i = 0; i < surplus; ++i) {
        DebrisPiece* p = pieces_[i];
        if (p->body >= 0) world_->remove(p->body);
        p->body = -1;
        engine().destroy(&p->gameObject());
    }
    pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(surplus));
    if (traceIt) engine().trace().event("debris").str("op", "remove").num("count", static_cast<std::int64_t>(surplus));
}

std::size_t DestructionManager::restingCount() const {
    std::size_t n = 0;
    for (const DebrisPiece* p : pieces_)
        if (p->body >= 0 && world_->resting(p->body)) ++n;
    return n;
}

// An object from the template may have been a piece before, so colour, size, body and placedAtRest
// are set every time. trim() runs last and may take the new piece too: with a limit of 0 it is
// itself the surplus, though its object is still returned.
GameObject* DestructionManager::addPiece(Vec3 position, Quat rotation, Vec3 half, float mass, Vec3 impulse,
                                         Vec3 color) {
    // From the template, a piece whose predecessor has gone is handed out again, not built.
    GameObject* o = pieceTemplate ? engine().instantiate(*pieceTemplate, position, rotation) : nullptr;
    if (!o) {
        o = engine().createObject("Piece");
        o->transform().setPosition(position);
        o->transform().setRotation(rotation);
    }
    auto* shape = o->getComponent<Shape>();
    if (!shape) {
        shape = o->addComponent<Shape>();
        shape->kind = "box";
        shape->layer = 3;
    }
    auto* piece = o->getComponent<DebrisPiece>();
    if (!piece) piece = o->addComponent<DebrisPiece>();
    shape->color = color;
    shape->size = half * 2.0f;
    piece->body = world_->add(position, rotation, half, mass);
    // Makes the next fixed update copy the pose even if the box is asleep by then.
    piece->placedAtRest = false;
    Random& r = random();
    world_->applyImpulse(piece->body, awayFromEye(position, impulse), Vec3{r.range(-3.0f, 3.0f), r.range(-3.0f, 3.0f), r.range(-3.0f, 3.0f)});
    pieces_.push_back(piece);
    trim(true);
    return o;
}

// Both ends of the range count as inside. Unlike accelerate(), applyForce() wakes boxes that have
// come to rest, and a heavier piece gains less speed from it.
void DestructionManager::pushPieces(Vec3 origin, float from, float to, float force) {
    for (DebrisPiece* p : pieces_) {
        const Vec3 at = p->transform().position();
        const float d = groundDistance(origin, at);
        if (d < from || d > to || p->body < 0) continue;
        world_->applyForce(p->body, awayFromEye(at, groundDirection(origin, at) * force));
    }
}

void DestructionManager::blow(Vec3 centre, float radius, Vec3 acceleration) {
    for (DebrisPiece* p : pieces_) {
        // The wind carries rubble in the air; on the ground it is held there (a push on it would
        // slide it along for ever and keep it from ever coming to rest).
        if (p->body < 0 || world_->grounded(p->body)) continue;
        const Vec3 at = p->transform().position();
        // A radius of 0 or less means everywhere. The distance here includes height, unlike the
        // ground distances used for the walls and the clearance.
        if (radius > 0.0f && (at - centre).sqrMagnitude() > radius * radius) continue;
        world_->accelerate(p->body, awayFromEye(at, acceleration));
    }
}

// Adds to out without clearing it, and sorts only the part added here. The engine's list is looked
// up once and the pointer kept; if there was none, the next call asks again.
void DestructionManager::wholeDestructibles(std::vector<Destructible*>& out) {
    if (!destructibles_) destructibles_ = engine().liveOf(typeid(Destructible));
    const Scene* s = engine().activeScene();
    if (!s || !destructibles_) return;
    const std::size_t begin = out.size();
    for (Component* c : *destructibles_)
        if (auto* d = static_cast<Destructible*>(c); !d->broken() && d->gameObject().scene() == s) out.push_back(d);
    // In the order they came into the scene, as a walk over its objects would meet them.
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end(),
              [](const Destructible* a, const Destructible* b) { return a->order() < b->order(); });
}

// keepClear() comes first so that removed boxes are not stepped and its pushes act in this very
// step. The poses are copied last, from where the step left the boxes.
void DestructionManager::onFixedUpdate() {
    keepClear();
    world_->step(time().fixedDeltaTime());
    for (DebrisPiece* p : pieces_) {
        if (p->body < 0) continue;
        const bool resting = world_->resting(p->body);
        // The pose of a sleeping box is copied once, after it falls asleep, and then skipped. When
        // something wakes it, resting turns false, copying resumes and the flag is reset below.
        if (resting && p->placedAtRest) continue;
        p->transform().setPosition(world_->position(p->body));
        p->transform().setRotation(world_->rotation(p->body));
        p->placedAtRest = resting;
    }
}

// A piece already dropped by trim() or keepClear() is no longer in the list and is passed over;
// for others the box is taken out of the world before the piece is forgotten.
void DestructionManager::forget(DebrisPiece& piece) {
    const auto it = std::find(pieces_.begin(), pieces_.end(), &piece);
    if (it == pieces_.end()) return;  // not one of this manager's
    if (piece.body >= 0) world_->remove(piece.body);
    piece.body = -1;
    pieces_.erase(it);
}

}  // namespace rd
