// The animation player: named clips, one playing at a time, on scaled time. A clip's tracks
// move objects below the player's object while it plays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework.h"

namespace rd {

class AudioSource;
class Sprite;
struct AudioClip;

/// One keyframe: a value at a time of the clip (seconds at speed 1).
struct AnimationKey {
    float time = 0.0f;
    Vec3 value{};
};

/// One property of one object, keyed over the clip. Position, rotation and scale are offsets
/// from the object's own pose: added to its local position, turned by as Euler degrees after
/// its local rotation, multiplied into its local scale. The player applies them while the clip
/// plays and takes them off when it ends or is cut short, so whatever the game does to the
/// object meanwhile (a slide held back) stands. "active" shows (x above 0.5) or hides the
/// artwork at and below the object.
struct AnimationTrack {
    enum class Property { Position, Rotation, Scale, Active };

    /// Names below the player's object, "Model/Bolt"; empty for the player's object itself.
    std::string path;
    Property property = Property::Position;
    std::vector<AnimationKey> keys;  // in time order

    /// The track's value at clip time `t`: its first key's value up to that key, its last key's
    /// from that key on, linear between keys (position, rotation, scale) or the value of the
    /// last key at or before `t` (active). A track with no keys reads as no change.
    Vec3 sample(float t) const;
    /// The value that means "no change": zero offsets, a scale of one, shown.
    Vec3 neutral() const;
};

/// A sound a clip makes at one of its moments (the pump racked home, the cylinder locking),
/// heard from the part that makes it. Timing a mechanism's sound by its own clip keeps the two
/// together when the clip is changed.
struct AnimationEvent {
    float time = 0.0f;  // seconds of the clip at speed 1
    AudioClip* sound = nullptr;
    /// The part it is heard from, named below the player's object ("Model/Pump"); empty for the
    /// player's object itself.
    std::string path;
    float volume = 1.0f;
};

/// An animation asset: its length (what the game reads), its tracks and its sounds.
struct AnimationClip {
    std::string name;
    float length = 1.0f;  // seconds at speed 1
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;  // in time order
};

struct AnimationState {
    AnimationClip* clip = nullptr;
    float speed = 1.0f;
    std::int64_t elapsedNs = 0;  // clip time played so far (speed applied)
    bool playing = false;

    float time() const { return static_cast<float>(static_cast<double>(elapsedNs) / 1e9); }
    const std::string& name() const { return clip->name; }
    float length() const { return clip->length; }

    /// What each of the clip's tracks moves, found once when the player is created, and the
    /// offset it has applied so far (parallel to clip->tracks).
    struct Binding {
        Transform* target = nullptr;
        std::vector<Sprite*> sprites;  // for "active" tracks
        Vec3 applied{};
        bool live = false;  // an offset is applied
    };
    std::vector<Binding> bindings;
    std::vector<Transform*> eventParts;  // where each of clip->events is heard from
    /// Clip time up to which the events have been sounded in this pass; -1 before any.
    std::int64_t soundedUntilNs = -1;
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
    /// What the clips' sounds play on (its volume and pitch apply; stopping it silences them);
    /// none: the first audio source at or below the player's object.
    AudioSource* audioSource = nullptr;

    /// Plays a clip from its start, stopping every other; false for an unknown name.
    bool play(std::string_view name);
    void stop();
    bool isPlaying() const;
    bool isPlaying(std::string_view name) const;
    /// Whether `clip` plays here; false for none.
    bool isPlaying(const AnimationClip* clip) const { return clip && isPlaying(clip->name); }
    /// The length of `clip` as this player holds it; 0 for none or a clip it does not hold.
    float length(const AnimationClip* clip) const;
    /// How many tracks of this player's clips name no object below it (content checks).
    int unboundTracks();
    /// The state of a named clip, or null.
    AnimationState* state(std::string_view name);
    /// Convenience: the named clip's speed, kept across plays. A speed that is not a number
    /// from 0 to kMaxSpeed is refused and logged; the clip keeps its speed.
    void setSpeed(std::string_view name, float speed);
    /// The clip that plays, or null.
    const AnimationState* current() const;

    void onCreate() override;
    void onStart() override;
    void onDestroy() override;
    /// Engine side: advances the playing clip by `gameDeltaNs` of scaled time and poses its
    /// tracks' objects at the clip time reached. A clip ends in the first frame in which its
    /// played time reaches its length; its offsets then come off.
    ///
    /// A clip's events sound once each time it plays, as its played time passes them, in time
    /// order, however many one frame passes (slow motion stretches them with the clip). They are
    /// sounded a frame ahead: a frame sounds those its clip will pass before the next frame
    /// (if that frame advances it as far as this one did), each held back by its share of the
    /// frame's real time, so it is heard at its key's moment and not up to a frame late. Those at
    /// time 0 sound when the clip starts.
    void advance(std::int64_t gameDeltaNs);

private:
    void ensureStates();
    void bind(AnimationState& s);
    void pose(AnimationState& s, float clipTime);
    void release(AnimationState& s);
    void soundEvents(AnimationState& s, std::int64_t clipStepNs);
    std::vector<AnimationState> states_;
};

}  // namespace rd
