// Destructible objects and the effects that break them: a screen fade, a disable-after timer,
// the dust wall and the shock wall, and the destruction manager that keeps the debris.
//
// Components added from code (the fade, the timer) are created and enabled the moment they are
// added, before their fields are set: they read their fields when they first act, never in
// onCreate/onEnable. "Removes itself" means the component switches itself off and counts as gone;
// ScreenFade::addTo and DisableAfter::addTo hand such a finished one out again.
//
// Pieces of broken objects are boxes in a debris world of their own (collisions between pieces
// and with the ground at y = 0), stepped by the destruction manager at the fixed time step on
// scaled time. The weapon screens' rigid bodies (platform/physics.h) are not part of it.
//
// Trace: "fade" (op start with colour, alpha and seconds; op end), "disableAfter" (object,
// seconds), "wall" (op launch/reached/break: which wall, object), "debris" (op limit with
// limit and removed; op break with object and pieces; op remove with count).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/framework.h"

namespace rd {

class RigidBody;

/// Covers the screen in its colour and fades to transparent over `fadeLength` seconds of
/// scaled time from when it is added, then removes itself.
class ScreenFade : public Component {
public:
    static constexpr std::string_view kClassName = "ScreenFade";
    static void describe(ClassBuilder<ScreenFade>& c);

    Vec3 startColor{1.0f, 1.0f, 1.0f};
    float startAlpha = 1.0f;
    float fadeLength = 1.0f;

    /// A fade on `object`: a new component, or one that finished there before.
    static ScreenFade& addTo(GameObject& object, Vec3 color, float alpha, float fadeLength);

    /// The cover's opacity now (0 once finished).
    float alpha() const;
    bool finished() const { return finished_; }

    void onEnable() override;
    void onUpdate() override;

private:
    std::int64_t startNs_ = 0;
    bool finished_ = false;
};

/// Deactivates its object `seconds` of scaled time after it is enabled; with `removeItself`
/// it then removes itself.
class DisableAfter : public Component {
public:
    static constexpr std::string_view kClassName = "DisableAfter";
    static void describe(ClassBuilder<DisableAfter>& c);

    float seconds = 1.0f;
    bool removeItself = false;

    /// The one on `object`, reused (even one that removed itself), else a new one. A reused one
    /// counts afresh: from now if its object is active, else from when it is next enabled, so an
    /// old count can never switch the object off just after it was given again.
    static DisableAfter& addTo(GameObject& object);
    bool removed() const { return removed_; }

    void onEnable() override;
    void onUpdate() override;

private:
    std::int64_t enabledNs_ = 0;
    bool removed_ = false;
};

/// A box of a broken object in the debris world.
class DebrisPiece : public Component {
public:
    static constexpr std::string_view kClassName = "DebrisPiece";
    static void describe(ClassBuilder<DebrisPiece>& c);

    int body = -1;  // index in the debris world
    /// The pose of its body at rest is on the object: it stays where it is until woken.
    bool placedAtRest = false;
    void onDestroy() override;
};

/// An object that breaks into a grid of boxes: `size` (metres, centred on the object, standing
/// on its position) cut `cells` times along x, y and z (1 to 8 each). Breaking hides the object and throws
/// the pieces with `push` (an impulse per piece, N s) plus a little random spin.
class Destructible : public Component {
public:
    static constexpr std::string_view kClassName = "Destructible";
    static void describe(ClassBuilder<Destructible>& c);

    Vec3 size{4.0f, 3.0f, 4.0f};
    Vec3 cells{3.0f, 3.0f, 3.0f};
    Vec3 color{0.6f, 0.5f, 0.4f};
    /// Colour of the top row of pieces (a roof, a tank, tree crowns); negative: `color`.
    Vec3 topColor{-1.0f, -1.0f, -1.0f};
    float pieceMass = 50.0f;

    bool broken() const { return broken_; }
    /// Breaks once; later calls do nothing. Returns the pieces made (0 without a manager).
    int breakApart(Vec3 push);

private:
    bool broken_ = false;
};

/// Driven towards the player by its rigid body; raises its dust (the particle systems below
/// it) once when it passes the player, measured on the ground from `fixedFrom`.
class DustWall : public Component {
public:
    static constexpr std::string_view kClassName = "DustWall";
    static void describe(ClassBuilder<DustWall>& c);

    Vec3 fixedFrom{};
    int dustBurst = 300;

    bool reached() const { return reached_; }
    void onStart() override;
    void onFixedUpdate() override;

private:
    void raiseDust(GameObject& o);
    GameObject* player_ = nullptr;
    bool reached_ = false;
};

/// A ring that grows on the ground from `origin` with its object: each destructible it reaches
/// breaks, its pieces pushed away from the origin with `push`; each debris piece inside the
/// ring's front band is pushed too.
class ShockWall : public Component {
public:
    static constexpr std::string_view kClassName = "ShockWall";
    static void describe(ClassBuilder<ShockWall>& c);

    Vec3 origin{};
    float push = 400.0f;   // N s per piece
    float band = 15.0f;    // metres behind the front that still push

    void onFixedUpdate() override;

private:
    std::vector<Destructible*> scratch_;
};

class DebrisWorld;

/// The package's single instance: owns the debris world and every piece, oldest first, and
/// keeps at most `maxPersistentDebris` of them. Lowering the limit removes the oldest surplus
/// at once.
class DestructionManager : public Component {
public:
    static constexpr std::string_view kClassName = "DestructionManager";
    static void describe(ClassBuilder<DestructionManager>& c);
    /// The manager created last; null when there is none.
    static DestructionManager* instance;

    DestructionManager();
    ~DestructionManager() override;

    int maxPersistentDebris = 100;
    /// What a piece is made from: an object with a Shape (its kind and layer are the piece's)
    /// and a DebrisPiece, so that pieces are handed out again (Engine::instantiate) rather than
    /// built each time. Unset: a "Piece" of a rect on layer 3 is built for each.
    Template* pieceTemplate = nullptr;
    /// The camera's near space (metres on the ground about the object tagged "Player"; 0: none),
    /// kept clear of debris: pieces are thrown and pushed by the walls only away from the
    /// camera, a piece inside it is pushed out at `clearancePush` (m/s²), and one that comes to
    /// rest inside it is removed.
    float clearance = 0.0f;
    float clearancePush = 40.0f;

    void setMaxPersistentDebris(int limit);
    std::size_t debrisCount() const { return pieces_.size(); }
    /// Pieces at rest now.
    std::size_t restingCount() const;
    DebrisWorld& world() { return *world_; }
    /// Every piece, oldest first.
    const std::vector<DebrisPiece*>& pieces() const { return pieces_; }

    /// Makes a piece (a box of `half` half-extents, `mass` kg) at a pose with an impulse.
    GameObject* addPiece(Vec3 position, Quat rotation, Vec3 half, float mass, Vec3 impulse, Vec3 color);
    /// Pushes every piece whose ground distance from `origin` lies in [from, to] away from it.
    void pushPieces(Vec3 origin, float from, float to, float impulse);
    /// Accelerates every piece within `radius` of `centre` (all of them for 0 or less) by
    /// `acceleration`, a wind's (away from the camera's near space where it would blow in).
    void blow(Vec3 centre, float radius, Vec3 acceleration);
    /// Destructibles of the active scene that are still whole and live, oldest first, from the
    /// engine's list of live ones (no search of the scene).
    void wholeDestructibles(std::vector<Destructible*>& out);

    void onCreate() override;
    void onStart() override;
    void onDestroy() override;
    void onFixedUpdate() override;

    /// A piece goes away (its object destroyed): its box leaves the world.
    void forget(DebrisPiece& piece);

private:
    void trim(bool traceIt);
    /// `v` with its part along the ground towards the camera turned away from it, for a piece at
    /// `at`.
    Vec3 awayFromEye(Vec3 at, Vec3 v) const;
    void keepClear();
    GameObject* eye_ = nullptr;
    bool haveEye_ = false;
    Vec3 eyeAt_{};
    const std::vector<Component*>* destructibles_ = nullptr;  // the live ones (Engine::liveOf)
    std::unique_ptr<DebrisWorld> world_;
    std::vector<DebrisPiece*> pieces_;
};

/// Rigid boxes that fall, collide with each other and the ground plane y = 0, and come to rest.
class DebrisWorld {
public:
    DebrisWorld();
    ~DebrisWorld();
    DebrisWorld(const DebrisWorld&) = delete;
    DebrisWorld& operator=(const DebrisWorld&) = delete;

    /// A new box; returns its index (indices of removed boxes are reused).
    int add(Vec3 position, Quat rotation, Vec3 half, float mass);
    void remove(int body);
    void applyImpulse(int body, Vec3 impulse, Vec3 spin);
    /// A steady force for the next step only.
    void applyForce(int body, Vec3 force);
    /// A force of `acceleration` times the box's mass for the next step only (wind), on a box
    /// that is moving: one at rest stays asleep.
    void accelerate(int body, Vec3 acceleration);
    Vec3 position(int body) const;
    Quat rotation(int body) const;
    bool resting(int body) const;
    /// Whether the box is at rest or touches the ground (its lowest point within a few
    /// centimetres of it).
    bool grounded(int body) const;
    void step(float dt);
    std::size_t count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rd
