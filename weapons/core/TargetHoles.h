// TargetHoles: the marks shots leave on the target board downrange. The board keeps a fixed ring
// of marks made when the screen is built; each hit shows the next one at its place on the board,
// the oldest giving way once the ring is full, so firing allocates nothing. The marks go with the
// screen, and Clear() takes them off for a fresh target.
//
// TargetHit sits on a weapon's muzzle flash: each time the flash lights, a shot lands on the
// target, spread about the bullseye by the weapon's own figures (a shotgun's pellets as a pattern
// around one aim point, a rocket's blast as a scorch). The weapons need not know of either.
#pragma once

#include <string>
#include <vector>

#include "platform/framework.h"

namespace rd {

class Sprite;

class TargetHoles : public Component {
public:
    static constexpr std::string_view kClassName = "TargetHoles";
    static void describe(ClassBuilder<TargetHoles>& c);

    static constexpr int kMaxMarks = 256;

    std::string art = "target.svg";
    std::string hole = "hole";      // the part of a bullet hole
    std::string scorch = "scorch";  // the part of a blast's scorch
    int capacity = 48;              // marks kept before the oldest gives way
    /// How far a spread of 1 reaches from the bullseye, in the board's own units.
    float radius = 0.2f;
    int layer = -98;  // over the board, under the weapon

    /// A mark at (`right`, `up`) from the bullseye in units of `radius`, drawn `size` times its
    /// art; kept within the board's reach.
    void hit(float right, float up, float size, bool scorched);
    /// Takes every mark off.
    void Clear();
    /// Marks on the board now.
    int markCount() const { return shown_; }

    void onCreate() override;

private:
    struct Mark {
        Transform* transform;
        Sprite* hole;
        Sprite* scorch;
    };
    std::vector<Mark> marks_;
    std::size_t next_ = 0;
    int shown_ = 0;
};

class TargetHit : public Component {
public:
    static constexpr std::string_view kClassName = "TargetHit";
    static void describe(ClassBuilder<TargetHit>& c);

    TargetHoles* target = nullptr;
    float spread = 0.3f;         // of the target's reach: how far a shot strays from the bullseye
    int pellets = 1;             // marks a shot leaves
    float patternSpread = 0.0f;  // of the target's reach: how far pellets stray from their shot
    float holeSize = 1.0f;
    bool scorch = false;

    void onEnable() override;

private:
    /// A point of the unit disc, uniform, from the seeded random service.
    void inDisc(float& x, float& y) const;
};

}  // namespace rd
