// Scale punches: a transform's scale thrown out by a punch and swinging back to where it was,
// the feedback of a tapped button.
//
// A punch is a component on the object it moves (Punches adds it the first time and reuses it
// after). Over `duration` seconds of scaled time, after `delay`, the scale swings about the
// scale it had when the motion began: out by up to `punch`, `vibrations` swings in all, each
// smaller than the last, the swings back past the start scaled by `elasticity` (0: never past
// it, 1: as far as out), ending exactly at the start. It never leaves the start by more than
// `punch` on any axis.
//
// Rewinding puts the scale back where the punch found it (delay included) and stops it; a new
// punch on the same object rewinds the one running first, so taps in quick succession never add
// up. Killing stops it where it is.
//
// This is the punch kind of the game's tweening service; it keeps to the same trace: "tween"
// with op "start" (kind "punchScale", object, duration, strength: the punch's largest axis) and
// op "rewind" / "kill" (object).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/framework.h"

namespace rd {

class PunchTween : public Component {
public:
    static constexpr std::string_view kClassName = "PunchTween";
    static void describe(ClassBuilder<PunchTween>& c);

    Vec3 punch{};
    float duration = 0.5f;
    float delay = 0.0f;
    int vibrations = 10;
    float elasticity = 1.0f;

    bool isPlaying() const { return playing_; }
    void play();
    void rewind();
    void kill();
    void onUpdate() override;

    /// The offset from the start scale at `t` (0 to 1) of the motion: a pure function.
    static Vec3 offsetAt(Vec3 punch, int vibrations, float elasticity, float t);

private:
    bool playing_ = false;
    bool captured_ = false;
    std::int64_t elapsedNs_ = 0;
    Vec3 start_{};
};

/// Starts, rewinds and kills the punches of one engine's objects; holds nothing itself.
class Punches {
public:
    /// Rewinds the punch running on `t`'s object, if any; returns how many were rewound.
    static int rewind(Transform& t);
    /// Kills the punch running on `t`'s object, if any; returns how many were killed.
    static int kill(Transform& t);
    /// Punches `t`'s scale (rewinding a punch still running on it first).
    static PunchTween& punchScale(Transform& t, Vec3 punch, float duration, int vibrations = 10,
                                  float elasticity = 1.0f);
};

}  // namespace rd
