// The animation player: named clips, one playing at a time, on scaled time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework.h"

namespace rd {

/// An animation asset. Only its length matters to the game; the desktop may draw a pose.
struct AnimationClip {
    std::string name;
    float length = 1.0f;  // seconds at speed 1
    /// Optional pose for drawing: offset and turn of the object at the clip's middle.
    Vec3 kick{};
    float kickAngle = 0.0f;
};

struct AnimationState {
    AnimationClip* clip = nullptr;
    float speed = 1.0f;
    std::int64_t elapsedNs = 0;  // clip time played so far (speed applied)
    bool playing = false;

    float time() const { return static_cast<float>(static_cast<double>(elapsedNs) / 1e9); }
    const std::string& name() const { return clip->name; }
    float length() const { return clip->length; }
};

class Animation : public Component {
public:
    static constexpr std::string_view kClassName = "Animation";
    /// Clip speeds run from 0 (frozen) to this.
    static constexpr float kMaxSpeed = 1000.0f;
    static constexpr Advance kAdvance = Advance::Animation;  // advanced by the engine each frame
    static void describe(ClassBuilder<Animation>& c);

    std::vector<AnimationClip*> clips;
    AnimationClip* clip = nullptr;  // played on start when playOnStart is set
    bool playOnStart = false;

    /// Plays a clip from its start, stopping every other; false for an unknown name.
    bool play(std::string_view name);
    void stop();
    bool isPlaying() const;
    bool isPlaying(std::string_view name) const;
    /// Whether `clip` plays here; false for none.
    bool isPlaying(const AnimationClip* clip) const { return clip && isPlaying(clip->name); }
    /// The length of `clip` as this player holds it; 0 for none or a clip it does not hold.
    float length(const AnimationClip* clip) const;
    /// The state of a named clip, or null.
    AnimationState* state(std::string_view name);
    /// Convenience: the named clip's speed, kept across plays. A speed that is not a number
    /// from 0 to kMaxSpeed is refused and logged; the clip keeps its speed.
    void setSpeed(std::string_view name, float speed);
    /// The clip that plays, or null.
    const AnimationState* current() const;

    void onCreate() override;
    void onStart() override;
    /// Engine side: advances the playing clip by `gameDeltaNs` of scaled time. A clip ends in
    /// the first frame in which its played time reaches its length.
    void advance(std::int64_t gameDeltaNs);

private:
    void ensureStates();
    std::vector<AnimationState> states_;
};

}  // namespace rd
