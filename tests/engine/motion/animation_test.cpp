// Animation clips with tracks: a track's value at its keys and between them, and a player that
// poses the objects below it on scaled time at the clip's speed, then gives the pose back.
#include <cmath>
#include <string>

#include "engine/engine_fixture.h"
#include "platform/animation.h"
#include "platform/visual.h"

namespace rd {
namespace {

::testing::AssertionResult near(Vec3 got, Vec3 want) {
    // Compares each component on its own with a tolerance of 1e-4, enough for the rounding of
    // sixtieth-second steps.
    if (std::fabs(got.x - want.x) < 1e-4f && std::fabs(got.y - want.y) < 1e-4f && std::fabs(got.z - want.z) < 1e-4f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}

TEST(AnimationTrackTest, SamplesHoldTheEndsInterpolateBetweenAndSwitchAtKeys) {
    AnimationTrack move;
    // The two stretches last 0.1 and 0.2 s, so 0.15 and 0.3 are both midpoints only if each
    // stretch is measured by its own keys.
    move.keys = {{0.1f, {0, 0, 0}}, {0.2f, {0, 1, -2}}, {0.4f, {0, 0, 0}}};
    AnimationTrack shown;
    shown.property = AnimationTrack::Property::Active;
    // A switch keeps its state in x, 1 for shown and 0 for hidden; y and z stay 0.
    shown.keys = {{0.0f, {1, 0, 0}}, {0.5f, {0, 0, 0}}, {1.0f, {1, 0, 0}}};
    struct Case {
        const AnimationTrack* track;
        float t;
        Vec3 want;
    };
    const Case cases[] = {
        {&move, 0.0f, {0, 0, 0}},      // before the first key: its value
        {&move, 0.1f, {0, 0, 0}},      // at a key: exactly its value
        {&move, 0.15f, {0, 0.5f, -1}}, // half way
        {&move, 0.2f, {0, 1, -2}},
        {&move, 0.3f, {0, 0.5f, -1}},
        {&move, 0.4f, {0, 0, 0}},
        {&move, 9.0f, {0, 0, 0}},      // after the last key: its value
        {&shown, 0.49f, {1, 0, 0}},    // a switch holds until its next key...
        {&shown, 0.5f, {0, 0, 0}},     // ...and changes right at it
        {&shown, 0.99f, {0, 0, 0}},
        {&shown, 1.0f, {1, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_TRUE(near(c.track->sample(c.t), c.want)) << "at " << c.t;

    AnimationTrack empty;
    empty.property = AnimationTrack::Property::Scale;
    // The neutral scale is one, not zero: zeros here would flatten the object a track without keys
    // is applied to.
    EXPECT_TRUE(near(empty.sample(0.3f), {1, 1, 1})) << "no keys: no change";
}

// Fixture with a gun whose model rests at (0, 1, 2), away from the origin. The kick's positions
// are offsets from that rest pose, so its top at (0, 0.1, -0.2) puts the model at (0, 1.1, 1.8).
// The second clip has no tracks and serves to cut the first short.
class AnimationPlayerTest : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(loadScene("Main", R"({
          "clips": { "kick": { "length": 0.4, "tracks": [
              { "path": "Model", "property": "position", "keys": [ [0, [0, 0, 0]], [0.2, [0, 0.1, -0.2]], [0.4, [0, 0, 0]] ] },
              { "path": "Model", "property": "rotation", "keys": [ [0, [0, 0, 0]], [0.2, [-10, 0, 0]], [0.4, [0, 0, 0]] ] },
              { "path": "Model/Mag", "property": "active", "keys": [ [0, 1], [0.1, 0], [0.3, 1] ] } ] },
            "other": { "length": 1 } },
          "objects": [ { "name": "Gun", "components": [ { "type": "Animation", "clips": [ "kick", "other" ] } ],
            "children": [ { "name": "Model", "position": [0, 1, 2], "children": [
                { "name": "Mag", "components": [ { "type": "Sprite", "art": "a.svg" } ] } ] } ] } ] })"),
                  "");
        anim = engine.find("Gun")->getComponent<Animation>();
        model = &engine.find("Model")->transform();
        mag = engine.find("Mag")->getComponent<Sprite>();
        // The first frame has a delta of zero, so it starts the components without using up time,
        // and six frames after play() make exactly 0.1 s.
        runFrames(1);
    }
    Animation* anim = nullptr;
    Transform* model = nullptr;
    Sprite* mag = nullptr;
};

TEST_F(AnimationPlayerTest, PosesAtTheClipTimeReachedAndGivesThePoseBack) {
    // Every track path, Model and Model/Mag, found its object below the gun.
    EXPECT_EQ(anim->unboundTracks(), 0);
    ASSERT_TRUE(anim->play("kick"));
    runFrames(6);  // 0.1 s: half way to the top of the kick, the magazine just hidden
    // At 0.1 s the offset is half of the peak, (0, 0.05, -0.1), added to the rest position.
    EXPECT_TRUE(near(model->localPosition(), {0, 1.05f, 1.9f}));
    EXPECT_TRUE(mag->hidden);
    runFrames(6);  // 0.2 s: the top
    EXPECT_TRUE(near(model->localPosition(), {0, 1.1f, 1.8f}));
    // Compares where the rotations send a vector and not their components, since two quaternions
    // of opposite sign mean the same turn.
    EXPECT_TRUE(near(model->localRotation().rotate(Vec3::forward()), Quat::euler({-10, 0, 0}).rotate(Vec3::forward())));
    // 24 frames in all, the clip's whole 0.4 s, so the player has to stop by itself and take its
    // last pose off again.
    runFrames(12);  // past the end: everything as it was
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_TRUE(near(model->localPosition(), {0, 1, 2}));
    EXPECT_TRUE(near(model->localRotation().rotate(Vec3::forward()), Vec3::forward()));
    EXPECT_FALSE(mag->hidden);
}

// Clip time must follow scaled time multiplied by the clip's speed; real time alone must neither
// move the pose nor end the clip.
TEST_F(AnimationPlayerTest, RunsAtTheClipSpeedAndStandsStillWithTimeStopped) {
    anim->setSpeed("kick", 2.0f);
    ASSERT_TRUE(anim->play("kick"));
    runFrames(6);  // 0.1 s at double speed: the top of the kick
    EXPECT_TRUE(near(model->localPosition(), {0, 1.1f, 1.8f}));
    engine.time().setTimeScale(0.0f);
    // Half a second of real time, longer than the clip itself, so a player on the real clock would
    // have finished.
    runFrames(30);
    EXPECT_TRUE(near(model->localPosition(), {0, 1.1f, 1.8f})) << "no scaled time, no motion";
    EXPECT_TRUE(anim->isPlaying("kick"));
    engine.time().setTimeScale(1.0f);
    // The remaining 0.2 s of clip take six frames at double speed; the seventh carries it past the
    // end.
    runFrames(7);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_TRUE(near(model->localPosition(), {0, 1, 2}));
}

// The player must take back only the offset it added itself. Putting back a pose saved at the
// start would undo the game's own move of -0.5 in z.
TEST_F(AnimationPlayerTest, ACutShortClipGivesThePoseBackAndKeepsWhatTheGameMoved) {
    ASSERT_TRUE(anim->play("kick"));
    runFrames(6);
    // The game moves the object itself while the clip plays: that move stays.
    model->setLocalPosition(model->localPosition() + Vec3{0, 0, -0.5f});
    runFrames(3);
    // Starting another clip cuts the kick at 0.15 s, in the middle of its motion and while the
    // magazine is hidden, so both have to be given back at once.
    ASSERT_TRUE(anim->play("other"));
    // The rest position (0, 1, 2) plus the game's move, with nothing of the kick left in it.
    EXPECT_TRUE(near(model->localPosition(), {0, 1, 1.5f}));
    EXPECT_FALSE(mag->hidden);
    ASSERT_TRUE(anim->play("kick"));
    runFrames(6);
    // Stopping by hand gives the pose back just as a new clip does, this time from the moved rest
    // position.
    anim->stop();
    EXPECT_TRUE(near(model->localPosition(), {0, 1, 1.5f}));
}

using ClipLoadTest = EngineTest;

TEST_F(ClipLoadTest, MalformedTracksRefuseTheSceneNamingTrackAndKey) {
    struct Case {
        const char* tracks;
        const char* message;
    };
    // Tracks and keys are counted from 1 in the messages, and the clip lasts 1 s, so a key at time
    // 2 lies outside. An empty key list is refused with the same message as one that is no list.
    const Case cases[] = {
        {R"([ { "property": "spin", "keys": [ [0, [0, 0, 0]] ] } ])", "track 1: unknown property \"spin\""},
        {R"([ { "property": "position", "keys": [ [0.5, [0, 0, 0]], [0.2, [0, 0, 0]] ] } ])", "key 2: times must increase"},
        {R"([ { "property": "position", "keys": [ [2, [0, 0, 0]] ] } ])", "key 1: time 2 lies outside the clip"},
        {R"([ { "property": "scale", "keys": [ [0, [1, 0, 1]] ] } ])", "a scale must not be zero"},
        {R"([ { "property": "active", "keys": [ [0, "yes"] ] } ])", "an active value is true, false, 1 or 0"},
        {R"([ { "property": "position", "keys": [ [0, [0, 0]] ] } ])", "three numbers"},
        {R"([ { "property": "position", "keys": [], "path": "A" } ])", "\"keys\" must be a list"},
        {R"({ "property": "position" })", "\"tracks\" must be a list"},
    };
    for (const Case& c : cases) {
        const std::string e = loadScene("Bad", std::string(R"({ "clips": { "fire": { "length": 1, "tracks": )") + c.tracks + "} } }");
        // The message must lead to the place: the scene's file and the clip first, then the fault
        // itself.
        EXPECT_NE(e.find("Bad.json: animation clip \"fire\""), std::string::npos) << e;
        EXPECT_NE(e.find(c.message), std::string::npos) << e;
    }
}

TEST_F(ClipLoadTest, MalformedEventsRefuseTheSceneNamingTheEvent) {
    struct Case {
        const char* events;
        const char* message;
    };
    // Each entry breaks one rule, and the scene defines the sound "clack", so only the misspelt
    // "clank" fails the lookup by name.
    const Case cases[] = {
        {R"([ { "time": 0.2, "sound": "clack", "when": 1 } ])", "event 1: unknown key \"when\""},
        {R"([ { "sound": "clack" } ])", "event 1: \"time\" must be a number of seconds"},
        {R"([ { "time": 1.5, "sound": "clack" } ])", "event 1: time 1.5 lies outside the clip"},
        {R"([ { "time": 0.5, "sound": "clack" }, { "time": 0.2, "sound": "clack" } ])",
         "event 2: times must not decrease"},
        {R"([ { "time": 0.2, "sound": "clank" } ])", "event 1: no sound named \"clank\""},
        {R"([ { "time": 0.2 } ])", "\"sound\" must be a sound's name"},
        {R"([ { "time": 0.2, "sound": "clack", "at": 3 } ])", "\"at\" must be a text"},
        {R"([ { "time": 0.2, "sound": "clack", "volume": 9 } ])",
         "\"volume\" must be a number from 0 to 4"},
        {R"({ "time": 0.2 })", "\"events\" must be a list"},
    };
    for (const Case& c : cases) {
        const std::string e =
            loadScene("Bad", std::string(R"({ "sounds": { "clack": { "synth": "clack" } },
            "clips": { "fire": { "length": 1, "events": )") +
                                 c.events + "} } }");
        EXPECT_NE(e.find("Bad.json: animation clip \"fire\""), std::string::npos) << e;
        EXPECT_NE(e.find(c.message), std::string::npos) << e;
    }
    // Unlike the keys of a track, events may share a time: two at 0.2 s load, and both "at" and
    // "volume" may be left out.
    EXPECT_EQ(
        loadScene(
            "Good",
            R"({ "sounds": { "clack": { "synth": "clack" } }, "clips": { "fire": { "length": 1,
        "events": [ { "time": 0.2, "sound": "clack" }, { "time": 0.2, "sound": "clack", "at": "Model", "volume": 0.5 } ] } } })"),
        "")
        << "two at one moment";
}

}  // namespace
}  // namespace rd
