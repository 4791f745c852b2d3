// Scenes: loading by name, index and in the background, objects kept across loads, refusing
// damaged files, field defaults, templates, pools, lookup by tag and broadcasts.
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/ui.h"

namespace rd {
namespace {

using SceneTest = EngineTest;
using Lines = std::vector<std::string>;

// Drives a live engine through small JSON scenes and checks what happened from outside. Each test
// writes or loads a scene, steps the engine with runFrames, then reads back the Recorder log of
// "Object.event" lines, the trace lines or the logged errors. The log gathers lines until it is
// cleared, so tests clear it just before the step they judge. Loads, broadcasts and references are
// checked through Recorder components, whose count starts at 7 unless the scene sets it. LoadTest
// begins with a scene already running; SceneTest cases load their own.
const std::string kFirst = R"({ "objects": [
    { "name": "One", "components": [ { "type": "Recorder" } ] } ] })";
// Differs from the first scene just in the object's name, so the prefix of a log line tells which
// scene it came from.
const std::string kSecond = R"({ "objects": [
    { "name": "Two", "components": [ { "type": "Recorder" } ] } ] })";

// Starts each load test with "First" active and its object past its first frame. "First" is
// written before "Second", and the tests rely on the build indices 0 and 1 that follow.
class LoadTest : public EngineTest {
protected:
    void SetUp() override {
        writeScene("First", kFirst);
        writeScene("Second", kSecond);
        ASSERT_EQ(engine.loadNow("First"), "");
        // Without this frame the start of "One" would still be pending and would show up among the
        // lines a test looks at.
        runFrames(1);
        log.clear();
        trace.clear();
    }
};

// The cases form a chain: the first goes from "One" to "Two", the second starts from "Two" and
// goes back, so their order matters. The request is made inside an update, in the middle of a
// frame, to show that the running scene is not torn down under its own caller.
TEST_F(LoadTest, LoadByNameOrIndexTakesEffectAtTheEndOfTheFrame) {
    struct Case {
        const char* name;
        std::function<void(Scenes&)> request;
        const char* from;
        const char* to;
        // Build index of the scene that holds `to`; the expected scene name is looked up from it
        // with nameAt.
        int index;
    };
    const Case cases[] = {
        {"by name", [](Scenes& s) { s.load("Second"); }, "One", "Two", 1},
        {"by index", [](Scenes& s) { s.load(0); }, "Two", "One", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runFrames(1);  // the scene loaded last has started
        log.clear();
        trace.clear();
        const std::string from = c.from;
        const std::string to = c.to;
        // The hook borrows the loop's case by reference. That holds because the frame run next
        // both fires it and ends by destroying the recorder that carries it.
        recorder(from)->updateHook = [&](Recorder& self) { c.request(self.scenes()); };
        runFrames(1);
        // Read after the frame, this is still the number of the frame that just ran, so
        // logOfFrame(f) picks the request and the swap together. No start line of the new object
        // is among them: it starts in the frame after.
        const std::int64_t f = engine.time().frameCount();
        // The old scene runs its whole frame; the new one is in before the next frame.
        EXPECT_EQ(logOfFrame(f), (Lines{from + ".update", from + ".late", from + ".disable",
                                        from + ".destroy", to + ".create", to + ".enable"}));
        EXPECT_EQ(engine.activeName(), engine.nameAt(c.index));
        EXPECT_EQ(engine.activeIndex(), c.index);

        // One line is traced for the request and one for the finished load. Both carry name and
        // index, whichever of the two the caller gave.
        const Lines requested = traceOf("scene");
        const Lines loaded = traceOf("scene_loaded");
        ASSERT_EQ(requested.size(), 1u);
        ASSERT_EQ(loaded.size(), 1u);
        const auto req = nlohmann::json::parse(requested[0]);
        const auto done = nlohmann::json::parse(loaded[0]);
        EXPECT_EQ(req["name"], engine.nameAt(c.index));
        EXPECT_EQ(req["index"], c.index);
        EXPECT_EQ(req["mode"], "single");
        EXPECT_EQ(done["name"], engine.nameAt(c.index));
        EXPECT_EQ(done["index"], c.index);
        // The load is stamped with the same frame in which it was asked for, so the switch took no
        // extra frame.
        EXPECT_EQ(done["f"], f);
    }
}

// Each way of failing must leave exactly one new error and the old scene untouched. The cases
// share one engine, so a failure that damaged the running scene would also upset the cases after
// it.
TEST_F(LoadTest, FailedLoadLogsAnErrorAndKeepsTheScene) {
    writeScene("Damaged", R"({ "objects": [ { "name": "X" )");
    writeScene("Missing", kFirst);
    // Removing the file after writing the scene tests a load that fails at reading, as opposed to
    // a name that was never written.
    std::filesystem::remove(contentDir_ / "scenes" / "Missing.json");
    struct Case {
        const char* name;
        std::function<void()> request;
        const char* error;
    };
    // The async case dereferences the result at once: even for an unknown name loadAsync must hand
    // back an object, one that is not done.
    const Case cases[] = {
        {"unknown name", [this] { engine.load("Nope"); }, "unknown scene \"Nope\""},
        {"index past the end", [this] { engine.load(9); }, "no scene at build index 9"},
        {"negative index", [this] { engine.load(-1); }, "no scene at build index -1"},
        {"damaged file", [this] { engine.load("Damaged"); }, "Damaged.json:1:"},
        {"file gone", [this] { engine.load("Missing"); }, "Missing.json"},
        {"async, unknown name", [this] { EXPECT_FALSE(engine.loadAsync("Nope")->isDone()); },
         "unknown scene \"Nope\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Errors pile up over the cases, so each case counts from what was there before it.
        const std::size_t before = errors().size();
        c.request();
        // Several frames, so that an error raised late is still caught and one repeated every
        // frame would break the count of one.
        runFrames(4);
        const Lines errs = errors();
        ASSERT_EQ(errs.size(), before + 1);
        EXPECT_NE(errs.back().find(c.error), std::string::npos) << errs.back();
        EXPECT_EQ(engine.activeName(), "First");
        ASSERT_NE(recorder("One"), nullptr);
        // The log is not cleared between cases, so this covers each load attempted so far, not
        // just the latest.
        EXPECT_TRUE(logOf("One.destroy").empty());
    }
}

// While the load is under way the old scene stays active and progress stays below 0.9 without
// falling back; on completion it reads exactly 1.
TEST_F(LoadTest, BackgroundLoadReportsProgressThenSwitches) {
    std::shared_ptr<AsyncLoad> load = engine.loadAsync("Second");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->sceneName(), "Second");
    float last = 0.0f;
    int frames = 0;
    // The limit of 20 frames turns a load that never finishes into a failed assertion after the
    // loop instead of a hang.
    while (!load->isDone() && frames < 20) {
        EXPECT_LT(load->progress(), 0.9f);
        EXPECT_GE(load->progress(), last);
        EXPECT_EQ(engine.activeName(), "First");
        last = load->progress();
        runFrames(1);
        ++frames;
    }
    ASSERT_TRUE(load->isDone());
    EXPECT_GT(frames, 1);  // it is a background load, not an instant one
    EXPECT_EQ(load->progress(), 1.0f);
    EXPECT_EQ(engine.activeName(), "Second");
    EXPECT_NE(recorder("Two"), nullptr);
    EXPECT_EQ(recorder("One"), nullptr);
}

// The newer request wins: a direct load that succeeds drops the pending background load for good,
// while one that is refused leaves it alone.
TEST_F(LoadTest, ASceneLoadedAtOnceCancelsTheBackgroundLoadInFlight) {
    writeScene(
        "Third",
        R"({ "objects": [ { "name": "Three", "components": [ { "type": "Recorder" } ] } ] })");
    // A load at once (the back key) in the first, second or third frame of a background load,
    // which would come in at the end of the third.
    for (int late = 1; late <= 3; ++late) {
        SCOPED_TRACE(late);
        // Each round ends in "Third", so "First" must be brought back before the hook can be set
        // on "One".
        ASSERT_EQ(engine.loadNow("First"), "");
        std::shared_ptr<AsyncLoad> weapon = engine.loadAsync("Second");
        // Runs the frames before the one under test: none for late = 1, two for late = 3. The hook
        // then fires in the third frame, the very one whose end would bring "Second" in.
        runFrames(late - 1);
        recorder("One")->updateHook = [](Recorder& self) { self.scenes().load("Third"); };
        runFrames(1);
        EXPECT_EQ(engine.activeName(), "Third");
        // Runs well past the third frame, so a background load that was merely delayed would show
        // itself.
        runFrames(5);
        EXPECT_EQ(engine.activeName(), "Third") << "the weapon came in after all";
        // A cancelled load reports failed and never done, so code waiting on isDone alone would
        // wait for ever.
        EXPECT_TRUE(weapon->failed());
        EXPECT_FALSE(weapon->isDone());
    }
    // Asked for at once but refused: the background load goes on.
    writeScene("Damaged", R"({ "objects": [ )");
    ASSERT_EQ(engine.loadNow("First"), "");
    std::shared_ptr<AsyncLoad> weapon = engine.loadAsync("Second");
    recorder("One")->updateHook = [](Recorder& self) { self.scenes().load("Damaged"); };
    // One frame more than the three a background load needs.
    runFrames(4);
    EXPECT_EQ(engine.activeName(), "Second");
    EXPECT_TRUE(weapon->isDone());
}

// Never returns; it lives until its owner stops it. It waits before counting, so starting it adds
// nothing and two frames give 2. It also writes to the recorder, tying each tick to an object that
// must still exist, and `ticks` must outlive the routine.
Routine tickEachFrame(Recorder* r, int* ticks) {
    for (;;) {
        co_await nextFrame();
        ++*ticks;
        ++r->count;
    }
}

// Only the root "Keeper" is marked, and its child must come along with it, while its neighbour
// "Other" goes with the old scene.
TEST_F(LoadTest, KeptObjectSurvivesLoadsAndKeepsItsRoutines) {
    ASSERT_EQ(loadScene("First", R"({ "objects": [
        { "name": "Keeper", "components": [ { "type": "Recorder" } ],
          "children": [ { "name": "KeeperKid", "components": [ { "type": "Recorder" } ] } ] },
        { "name": "Other", "components": [ { "type": "Recorder" } ] } ] })"),
              "");
    Recorder* keeper = recorder("Keeper");
    engine.keepAcrossLoads(&keeper->gameObject());
    int ticks = 0;
    keeper->startRoutine(tickEachFrame(keeper, &ticks));
    runFrames(2);
    EXPECT_EQ(ticks, 2);

    engine.load("Second");
    runFrames(1);
    EXPECT_EQ(engine.activeName(), "Second");
    EXPECT_EQ(logOf("Other.destroy").size(), 1u);
    EXPECT_EQ(engine.find("Other"), nullptr);
    EXPECT_TRUE(logOf("Keeper.disable").empty());
    EXPECT_TRUE(logOf("Keeper.destroy").empty());
    EXPECT_TRUE(logOf("KeeperKid.destroy").empty());
    // The same pointer as before the load: the object was carried over, not destroyed and built
    // again under its old name.
    ASSERT_EQ(recorder("Keeper"), keeper);
    EXPECT_NE(engine.find("KeeperKid"), nullptr);

    runFrames(2);
    // Two ticks before the load, one in the frame that switched scenes and two after it: 2 + 1 + 2
    // = 5. A routine that paused for the switch would give 4.
    EXPECT_EQ(ticks, 5);
    // The dot in the prefix keeps out the lines of "KeeperKid". A second create, enable or start
    // would show here as an extra line.
    EXPECT_EQ(withPrefix(logOfFrame(engine.time().frameCount()), "Keeper."),
              (Lines{"Keeper.update", "Keeper.late"}));
}

/// A scene of one object "Gun" with a Recorder carrying `fields`, and the sounds given.
std::string gunWith(const std::string& fields, const std::string& sounds = {}) {
    // `fields` follows a comma, so it must hold at least one field or the JSON is invalid.
    // `sounds` sits alone in its braces and may be empty.
    return "{ \"sounds\": { " + sounds + " }, \"objects\": [ { \"name\": \"Gun\", " +
           "\"components\": [ { \"type\": \"Recorder\", " + fields + " } ] } ] }";
}

// A refused file must name the place of its fault and have no effect on the running scene.
TEST_F(SceneTest, DamagedSceneIsRefusedWithItsPlace) {
    const std::string kGood = R"({ "objects": [
        { "name": "Stay", "components": [ { "type": "Recorder" } ] } ] })";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> parts;  // each must appear in the message
    };
    // In the syntax case the third line reads `    { "name": "Gun", }`, and the brace after the
    // stray comma is its 22nd character, hence 3:22. A nested object is named by its path,
    // "Gun/Barrel". The sound case does define a sound, "bang", so it is the name "boom" that
    // fails to match. The template case has no objects at all: a template is checked when the
    // scene loads, not when it is first copied.
    const Case cases[] = {
        {"bad JSON syntax",
         "{\n  \"objects\": [\n    { \"name\": \"Gun\", }\n  ]\n}",
         {"Broken.json:3:22:", "bad JSON"}},
        {"unknown component class",
         R"({ "objects": [ { "name": "Gun", "components": [ { "type": "Nope" } ] } ] })",
         {"Broken.json", "object \"Gun\"", "component \"Nope\"", "unknown component class"}},
        {"unknown field, in a child",
         R"({ "objects": [ { "name": "Gun", "children": [ { "name": "Barrel",
              "components": [ { "type": "Recorder", "bogus": 1 } ] } ] } ] })",
         {"Broken.json", "object \"Gun/Barrel\"", "component \"Recorder\"", "field \"bogus\"",
          "unknown field"}},
        {"text for an int field",
         gunWith(R"("count": "ten")"),
         {"Broken.json", "object \"Gun\"", "component \"Recorder\"", "field \"count\"", "integer",
          "text"}},
        {"dangling object reference",
         gunWith(R"("target": "Ghost")"),
         {"Broken.json", "object \"Gun\"", "component \"Recorder\"", "field \"target\"",
          "\"Ghost\""}},
        {"dangling sound reference",
         gunWith(R"("sound": "boom")", R"("bang": { "length": 0.2 })"),
         {"Broken.json", "object \"Gun\"", "component \"Recorder\"", "field \"sound\"",
          "\"boom\""}},
        {"broken template",
         R"({ "templates": { "Shell": { "name": "Shell",
                "components": [ { "type": "Recorder", "count": 1.5 } ] } },
              "objects": [] })",
         {"Broken.json", "template \"Shell\"", "object \"Shell\"", "component \"Recorder\"",
          "field \"count\""}},
    };
    ASSERT_EQ(loadScene("Good", kGood), "");
    // Lets "Stay" get through its first frame, so nothing of its own start-up is left to disturb
    // the empty log expected below.
    runFrames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const std::string error = loadScene("Broken", c.text);
        for (const std::string& part : c.parts)
            EXPECT_NE(error.find(part), std::string::npos) << "no " << part << " in: " << error;
        EXPECT_EQ(engine.activeName(), "Good");
        EXPECT_NE(recorder("Stay"), nullptr);
        EXPECT_TRUE(log.empty());  // nothing of the refused file came to life, nothing went
    }
}

// Fields set in the scene and fields left out are mixed on one component, so setting some must not
// disturb the rest. Unset references read as null.
TEST_F(SceneTest, FieldsLeftOutKeepTheirDefaults) {
    ASSERT_EQ(loadScene("Main", gunWith(R"("label": "set", "speed": 4)")), "");
    const Recorder* a = recorder("Gun");
    EXPECT_EQ(a->label, "set");
    EXPECT_EQ(a->speed, 4.0f);  // an integer is a fine float
    EXPECT_EQ(a->count, 7);
    EXPECT_EQ(a->target, nullptr);
    EXPECT_EQ(a->sound, nullptr);
}

// The template refers to its own child in two ways, by bare name for `target` and by path for
// `peer`. With three copies alive at once, each reference must still land in its own copy.
TEST_F(SceneTest, TemplateCopiesAreIndependent) {
    ASSERT_EQ(loadScene("Main", R"({
        "templates": { "Gun": { "name": "Gun",
            "components": [ { "type": "Recorder", "count": 3, "target": "Muzzle",
                              "peer": "Gun/Muzzle" } ],
            "children": [ { "name": "Muzzle", "components": [ { "type": "Recorder" } ] } ] } },
        "objects": [ { "name": "Rack" } ] })"),
              "");
    Template* gun = engine.activeScene()->findTemplate("Gun");
    ASSERT_NE(gun, nullptr);
    GameObject* rack = engine.find("Rack");
    const Vec3 where{1.0f, 2.0f, 3.0f};
    struct Copy {
        GameObject* root;
        Recorder* r;
    };
    std::vector<Copy> copies;
    // At the top level and below another object (as pools make them).
    for (GameObject* parent : {static_cast<GameObject*>(nullptr), rack, rack}) {
        GameObject* o = engine.instantiate(*gun, where, Quat::identity(), parent);
        ASSERT_NE(o, nullptr);
        // The change made to count after each copy would reach the next one if copies shared state
        // with the template.
        copies.push_back({o, o->getComponent<Recorder>()});
        copies.back().r->count += 10;  // must not leak into later copies
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE("copy " + std::to_string(i));
        const Copy& c = copies[i];
        ASSERT_NE(c.r, nullptr);
        // countAtCreate shows that the authored 3 was already in place when the component was
        // created. For the later copies it would be 13 if the first copy's change had leaked.
        EXPECT_EQ(c.r->countAtCreate, 3);
        // 3 from the template plus the 10 added once to this copy.
        EXPECT_EQ(c.r->count, 13);
        EXPECT_EQ(c.root->transform().position(), where);
        // References inside the template point into the same copy.
        ASSERT_EQ(c.root->children().size(), 1u);
        // The same child is reached as an object through `target` and as its Recorder through
        // `peer`.
        EXPECT_EQ(c.r->target, c.root->children()[0]);
        EXPECT_EQ(c.r->peer, c.root->children()[0]->getComponent<Recorder>());
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(c.root, copies[j].root);
    }
    EXPECT_EQ(logOf("Gun.create").size(), 3u);
    // The message is evaluated just when the check fails, and then there is at least one error to
    // index.
    EXPECT_TRUE(errors().empty()) << errors()[0];
}

// Follows one instance through spawn, despawn and a second spawn; it must come back at the new
// place with no motion left from its first use.
TEST_F(SceneTest, PoolReusesInstancesGrowsAndStillsThem) {
    ASSERT_EQ(loadScene("Main", R"({
        "templates": { "Shell": { "name": "Shell", "components": [
            { "type": "RigidBody", "useGravity": false }, { "type": "Recorder" } ] } },
        "objects": [ { "name": "ShellPool", "components": [ { "type": "Pool" } ] } ] })"),
              "");
    runFrames(1);
    Pool* pool = engine.pools().get("ShellPool");
    ASSERT_NE(pool, nullptr);
    Template* shell = engine.activeScene()->findTemplate("Shell");

    Transform* a = pool->spawn(shell, {1, 2, 3}, Quat::identity());
    Transform* b = pool->spawn(shell, {0, 0, 0}, Quat::identity());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);  // none free: the pool grows
    EXPECT_EQ(pool->instanceCount(), 2);
    EXPECT_EQ(pool->spawnedCount(), 2);
    EXPECT_TRUE(a->gameObject().activeInHierarchy());
    EXPECT_EQ(a->position(), (Vec3{1, 2, 3}));

    // Gives the body all three kinds of motion to forget: speed, spin and a force that no physics
    // step has yet consumed. `body` stays usable later because the same instance is handed out
    // again.
    RigidBody* body = a->gameObject().getComponent<RigidBody>();
    body->setVelocity({5, 0, 0});
    body->setAngularVelocity({0, 1, 0});
    body->addRelativeForce({0, 100, 0});
    pool->despawn(a);
    EXPECT_FALSE(a->gameObject().activeSelf());
    EXPECT_FALSE(pool->isSpawned(a));
    pool->despawn(a);  // twice, and something that is not the pool's: ignored
    pool->despawn(&engine.find("ShellPool")->transform());
    EXPECT_EQ(pool->spawnedCount(), 1);

    const Quat turned = Quat::euler({0, 90, 0});
    Transform* c = pool->spawn(shell, {4, 5, 6}, turned);
    EXPECT_EQ(c, a);  // the free one is handed out again
    EXPECT_EQ(pool->instanceCount(), 2);
    EXPECT_EQ(c->position(), (Vec3{4, 5, 6}));
    EXPECT_LT(angleBetween(c->rotation(), turned), 0.01f);
    EXPECT_EQ(body->velocity(), Vec3{});
    EXPECT_EQ(body->angularVelocity(), Vec3{});
    runFrames(10);  // the force added before despawning must not act either
    // Gravity is off in the template, so after ten frames any speed could come only from the
    // earlier use.
    EXPECT_EQ(body->velocity(), Vec3{});
    EXPECT_EQ(c->position(), (Vec3{4, 5, 6}));

    // Read from the instance, not assumed. Both instances come from the same template, so the
    // single create line expected next also means that the pool gives them different names.
    const std::string name = a->gameObject().name();
    EXPECT_EQ(logOf(name + ".create").size(), 1u);
    // Two enables for one create: despawning switches the instance off and the second spawn
    // switches it on again.
    EXPECT_EQ(logOf(name + ".enable").size(), 2u);
}

// Covers both states an instance can be in when something else destroys it: handed out, and lying
// free in the pool.
TEST_F(SceneTest, APooledInstanceDestroyedElsewhereLeavesThePool) {
    ASSERT_EQ(loadScene("Main", R"({
        "templates": { "Shell": { "name": "Shell", "components": [ { "type": "Recorder" } ] } },
        "objects": [ { "name": "ShellPool", "components": [ { "type": "Pool" } ] } ] })"),
              "");
    runFrames(1);
    Pool* pool = engine.pools().get("ShellPool");
    Template* shell = engine.activeScene()->findTemplate("Shell");
    Transform* spawned = pool->spawn(shell, {}, Quat::identity());
    Transform* free = pool->spawn(shell, {}, Quat::identity());
    pool->despawn(free);
    engine.destroy(&spawned->gameObject());
    engine.destroy(&free->gameObject());
    // Destruction is carried out at the end of the frame, so the pool's counts are checked after
    // one.
    runFrames(1);
    EXPECT_EQ(pool->instanceCount(), 0);
    EXPECT_EQ(pool->spawnedCount(), 0);
    // Neither is handed out again (under AddressSanitizer: nothing freed is touched).
    Transform* fresh = pool->spawn(shell, {}, Quat::identity());
    ASSERT_NE(fresh, nullptr);
    // The new address is not compared with the old ones, since the allocator may well reuse freed
    // memory. A live object and a count of 1 are what prove it new.
    EXPECT_FALSE(fresh->gameObject().destroyed());
    EXPECT_EQ(pool->instanceCount(), 1);
    EXPECT_TRUE(pool->isSpawned(fresh));
}

TEST_F(SceneTest, FindWithTagSkipsInactiveAndDestroyedObjects) {
    // "Hidden" comes first and shares the tag, so a lookup that ignored the active flag would be
    // likely to return it.
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "Hidden", "tag": "Target", "active": false },
        { "name": "Shown", "tag": "Target" },
        { "name": "Plain" } ] })"),
              "");
    EXPECT_EQ(engine.findWithTag("Target"), engine.find("Shown"));
    EXPECT_EQ(engine.find("Plain")->tag(), "Untagged");
    EXPECT_EQ(engine.findWithTag("Nothing"), nullptr);
    engine.destroy(engine.find("Shown"));
    runFrames(1);
    EXPECT_EQ(engine.findWithTag("Target"), nullptr);
    // Lookup by name does reach an inactive object, unlike lookup by tag.
    engine.find("Hidden")->setActive(true);
    EXPECT_EQ(engine.findWithTag("Target"), engine.find("Hidden"));
}

// `target` refers to an object, `peer` to a component, and the button's onClick list to components
// by call. All three must let go of "Victim" once it is gone.
TEST_F(SceneTest, ReferencesToADestroyedObjectReadAsUnset) {
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "Holder", "components": [ { "type": "Recorder", "target": "Victim", "peer": "Victim" } ] },
        { "name": "Victim", "components": [ { "type": "Recorder" } ] },
        { "name": "Stay", "components": [ { "type": "Recorder" } ] },
        { "name": "Press", "components": [ { "type": "Button", "onClick": [
            { "target": "Victim", "call": "Recorder.Ping" }, { "target": "Stay", "call": "Recorder.Ping" } ] } ] } ] })"),
              "");
    Recorder* holder = recorder("Holder");
    Button* press = engine.find("Press")->getComponent<Button>();
    engine.destroy(engine.find("Victim"));
    EXPECT_NE(holder->peer, nullptr) << "still there until the end of the frame";
    runFrames(1);
    EXPECT_EQ(holder->target, nullptr);
    EXPECT_EQ(holder->peer, nullptr);
    // The entry for "Victim" is removed, not left empty, so the call to "Stay" moves up to index
    // 0.
    ASSERT_EQ(press->onClick.size(), 1u) << "the control no longer calls into it";
    EXPECT_EQ(press->onClick[0].target, recorder("Stay"));

    // On a scene unload every component may still read its peers in onDestroy, whatever the
    // order; a kept object's references into the old scene read as unset afterwards.
    Recorder* stay = recorder("Stay");
    // The two point at each other, so whichever is destroyed second looks at one already told to
    // go.
    stay->peer = holder;
    holder->peer = stay;
    int peersSeen = 0;
    for (Recorder* r : {holder, stay})
        r->destroyHook = [&](Recorder& self) { peersSeen += self.peer && self.peer->count == 7 ? 1 : 0; };
    ASSERT_EQ(loadScene("Keep", R"({ "objects": [ { "name": "Keeper", "components": [ { "type": "Recorder" } ] } ] })"), "");
    EXPECT_EQ(peersSeen, 2);
    Recorder* keeper = recorder("Keeper");
    engine.keepAcrossLoads(&keeper->gameObject());
    ASSERT_EQ(loadScene("Next", R"({ "objects": [ { "name": "Near", "components": [ { "type": "Recorder" } ] } ] })"), "");
    // This reference is set from code, not authored in a scene, and must be cleared all the same
    // when "Near" is unloaded.
    keeper->peer = recorder("Near");
    ASSERT_EQ(loadScene("Last", R"({ "objects": [] })"), "");
    EXPECT_EQ(keeper->peer, nullptr);
}

// "Spark" has a lifetime of half a second, "Stone" has the component with no time set. Half speed
// tells scaled time from real time.
TEST_F(SceneTest, ALifetimeDestroysItsCopyOnScaledTime) {
    ASSERT_EQ(loadScene("Main", R"({ "templates": {
        "Spark": { "name": "Spark", "components": [ { "type": "Lifetime", "seconds": 0.5 } ] },
        "Stone": { "name": "Stone", "components": [ { "type": "Lifetime" } ] } },
        "objects": [] })"),
              "");
    runFrames(1);
    engine.time().setTimeScale(0.5f);
    engine.instantiate(*engine.activeScene()->findTemplate("Spark"), {}, Quat::identity());
    engine.instantiate(*engine.activeScene()->findTemplate("Stone"), {}, Quat::identity());
    runFrames(58);  // 0.48 s of scaled time
    EXPECT_NE(engine.find("Spark"), nullptr);
    // 62 frames of a sixtieth of a second at half speed make about 0.52 s, past the limit of 0.5.
    // On unscaled time the copy would have gone after about 30 frames, and the check before this
    // would fail.
    runFrames(4);
    EXPECT_EQ(engine.find("Spark"), nullptr);
    EXPECT_NE(engine.find("Stone"), nullptr) << "no lifetime authored: it stays";
}

// "Mid" has no component that knows the call, yet "Low" below it must still be reached. "Beside"
// stands outside the tree and must hear nothing.
TEST_F(SceneTest, BroadcastReachesTheObjectAndEveryChildWithTheOperation) {
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "Top", "components": [ { "type": "Recorder" } ], "children": [
            { "name": "Mid", "components": [ { "type": "Plain" } ], "children": [
                { "name": "Low", "components": [ { "type": "Recorder" } ] } ] },
            { "name": "Off", "active": false, "components": [ { "type": "Recorder" } ] } ] },
        { "name": "Beside", "components": [ { "type": "Recorder" } ] } ] })"),
              "");
    log.clear();
    engine.find("Top")->broadcast("Ping");
    EXPECT_EQ(log, (Lines{"Top.Ping", "Low.Ping"}));
    EXPECT_TRUE(errors().empty());  // Plain has no Ping: skipped, not an error

    log.clear();
    // The last argument takes in inactive objects too, so "Off" now answers, after "Low" because
    // the tree is walked depth first.
    engine.find("Top")->broadcast("Ping", {}, true);
    EXPECT_EQ(log, (Lines{"Top.Ping", "Low.Ping", "Off.Ping"}));

    // 7 + 5 = 12 on the objects reached; "Beside" stays at 7.
    engine.find("Top")->broadcast("Add", 5);
    EXPECT_EQ(recorder("Top")->count, 12);
    EXPECT_EQ(recorder("Low")->count, 12);
    EXPECT_EQ(recorder("Beside")->count, 7);
}

}  // namespace
}  // namespace rd
