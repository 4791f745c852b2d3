// Tweens: a transform's value driven from where it is to where it should be over a duration.
//
// A tween is a component. Authored ones sit in scene files with an id ("nukeButtonTween") and a
// target and wait to be played by id; code starts others on a transform through Tweens, and
// those remove themselves when they complete. Every tween runs on scaled time: a delay first,
// then `duration` seconds of motion. Kinds:
//   "moveZ", "moveY"     the world position's z or y goes from its value when the motion begins
//                        to `to`, easing out; on an object with a UI control, "moveY" moves the
//                        control's rectangle instead (y in parts of the screen, from the top);
//   "shakePosition"      the position jumps about its start by up to `strength` (a distance),
//   "shakeRotation"      the rotation about its start by up to `strength` degrees per axis:
//                        `vibrations` jolts per second, each direction within `randomness`
//                        degrees of the opposite of the last one, shrinking to nothing when
//                        `fadeOut` is set, and ending exactly at the start;
//   "punchScale"         the local scale swings about its start: out by up to `punch` (per
//                        axis), `vibrations` swings in all under a straight fade, the swings
//                        back past the start scaled by `elasticity` (0: never past it, 1: as
//                        far as out), ending exactly at the start (a tapped button's feedback);
//   "scale"              the local scale goes from its start to `to` on every axis, easing out
//                        (a cloud that swells);
//   "turnY"              the rotation turns steadily by `to` degrees about its parent's up
//                        axis (a cloud that wheels);
//   "fade"               the opacity of the object's artwork (its Sprite) goes from its start to
//                        `to`, easing out (a glow that dies down).
// A move with `snapping` lands on whole units; shakes without it do not.
//
// Rewinding puts the target back where the tween found it and waits again for play, delay
// included. Killing stops a tween where it is, without completing it; a killed tween is gone
// (played by id it does nothing). Tweens that Tweens starts on an object reuse that object's
// finished tweens, so repeated shakes do not pile up components.
//
// Trace (kind "tween"): op "play" (id, count), "rewindAll" (count), "killAll" (count), "start"
// (kind, object, duration, strength or to; a punch's strength is its largest axis) for tweens
// started from code, "rewind" and "kill" (object) for one object's tweens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework.h"

namespace rd {

class Sprite;
class UiControl;

class Tween : public Component {
public:
    static constexpr std::string_view kClassName = "Tween";
    static void describe(ClassBuilder<Tween>& c);

    /// The most vibrations per second an authored shake or punch may have.
    static constexpr int kMaxVibrations = 100;

    // Authored.
    std::string id;
    std::string kind = "moveY";
    /// Its own transform when unset. An authored target that is destroyed stops the tween: it
    /// never falls back to moving its own object.
    Transform* target = nullptr;
    float to = 0.0f;
    float duration = 1.0f;
    float delay = 0.0f;
    float strength = 1.0f;
    int vibrations = 10;
    float randomness = 90.0f;
    bool fadeOut = true;
    bool snapping = false;
    Vec3 punch{};             // punchScale: the largest swing, per axis
    float elasticity = 1.0f;  // punchScale: how far a swing goes back past the start, 0 to 1
    bool autoPlay = false;
    /// Removes itself on completing (tweens started from code).
    bool autoKill = false;

    enum class State { Waiting, Delaying, Moving, Complete, Killed };
    State state() const { return state_; }
    bool isPlaying() const { return state_ == State::Delaying || state_ == State::Moving; }
    /// Reusable by Tweens: completed from code, or killed.
    bool isSpent() const { return state_ == State::Killed || (autoKill && state_ == State::Complete); }

    /// Starts from the beginning unless already playing; a killed tween stays killed.
    void play();
    /// Back to where the motion began (delay included); waits for play again.
    void rewind();
    /// Stops where it is, without completing.
    void kill();

    /// An unknown kind gets one error line in the log naming the object; the tween then moves
    /// nothing.
    void onCreate() override;
    void onStart() override;
    void onUpdate() override;

    /// Advances by `dtNs` of scaled time (its own update does this each frame).
    void advance(std::int64_t dtNs);

    /// A punch's offset from its start scale at `t` (0 to 1) of the motion: a pure function.
    static Vec3 punchOffsetAt(Vec3 punch, int vibrations, float elasticity, float t);

private:
    friend class Tweens;
    Transform* targetTransform() { return target ? target : (hadTarget_ ? nullptr : &transform()); }
    enum class Motion : std::uint8_t { Unknown, MoveZ, MoveY, ShakePosition, ShakeRotation, PunchScale, Scale, TurnY, Fade };
    static Motion motionOf(std::string_view kind);
    void begin();
    void apply(float t);
    void makeShakePoints();

    State state_ = State::Waiting;
    Motion motion_ = Motion::Unknown;  // `kind`, read as the motion begins
    std::int64_t elapsedNs_ = 0;  // scaled time since play, delay included
    bool captured_ = false;  // start values taken
    bool hadTarget_ = false;  // the scene named a target
    Vec3 startPosition_{};
    Quat startRotation_{};
    Quat startLocalRotation_{};
    Vec3 startScale_{};
    float startControlY_ = 0.0f;
    float startAlpha_ = 1.0f;
    UiControl* control_ = nullptr;
    Sprite* sprite_ = nullptr;
    std::vector<Vec3> shakePoints_;  // offsets at the end of each jolt, made when motion begins
};

/// The tween service of one engine: tweens by id, all tweens at once, and tweens started from
/// code. It holds nothing itself; make one where needed.
class Tweens {
public:
    explicit Tweens(Engine& engine) : engine_(engine) {}

    /// Plays every tween with this id; returns how many.
    int playById(std::string_view id);
    /// Rewinds every tween, delays included; returns how many.
    int rewindAll();
    /// Kills every tween without completing it; returns how many.
    int killAll();

    Tween& moveZ(Transform& t, float to, float duration, bool snapping = false);
    Tween& moveY(Transform& t, float to, float duration, bool snapping = false);
    Tween& shakePosition(Transform& t, float duration, float strength, int vibrations = 10,
                         float randomness = 90.0f, bool snapping = false, bool fadeOut = true);
    Tween& shakeRotation(Transform& t, float duration, float strength, int vibrations = 10,
                         float randomness = 90.0f, bool fadeOut = true);
    /// Punches `t`'s scale; a punch still running on it is rewound first, so quick taps never
    /// add up.
    Tween& punchScale(Transform& t, Vec3 punch, float duration, int vibrations = 10,
                      float elasticity = 1.0f);

    /// Rewinds the tweens playing on `t` (a tween started from code is then done with);
    /// returns how many.
    int rewind(Transform& t);
    /// Kills the tweens playing on `t`, where they are; returns how many.
    int kill(Transform& t);

    /// Every live tween of the loaded scenes (tests, the service itself).
    std::vector<Tween*> all() const;

private:
    void collect(std::vector<Component*>& out) const;
    /// Calls `f` on every live tween, listed first; returns how many it said yes for.
    template <class F>
    int eachLive(F&& f);
    Tween& startOn(Transform& t, std::string_view kind);
    Tween& move(Transform& t, std::string_view kind, float to, float duration, bool snapping);
    /// A shake of `kind` ("shakePosition", "shakeRotation") started and traced.
    Tween& shake(Transform& t, std::string_view kind, float duration, float strength, int vibrations,
                 float randomness, bool snapping, bool fadeOut);
    /// Runs `f` on each tween playing on `t`; traces `op` when there was one.
    template <class F>
    int eachPlayingOn(Transform& t, std::string_view op, F&& f);
    Engine& engine_;
};

}  // namespace rd
