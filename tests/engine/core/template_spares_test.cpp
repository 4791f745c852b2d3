// Copies of a template made only of recyclable classes are kept when destroyed and handed out
// again by the next copy: exactly as a copy built anew would be, and only while the destroyed
// copy is still the tree that was built.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "platform/audio.h"
#include "platform/particles.h"
#include "platform/visual.h"

namespace rd {
namespace {

/// Recyclable, with a value of each kind such a class may hold and some state of its own.
class Spark : public Component {
public:
    static constexpr std::string_view kClassName = "Spark";
    static void describe(ClassBuilder<Spark>& c) {
        c.recyclable().field("heat", &Spark::heat).field("label", &Spark::label).field("points", &Spark::points);
    }
    float heat = 1.0f;
    std::string label = "spark";
    std::vector<Vec3> points;
    int hits = 0;  // not authored: back to its constructor value too

    void onCreate() override { testLog(gameObject().name() + ".create heat=" + std::to_string(static_cast<int>(heat))); }
    void onEnable() override { testLog(gameObject().name() + ".enable"); }
    void onStart() override { testLog(gameObject().name() + ".start"); }
    void onDisable() override { testLog(gameObject().name() + ".disable"); }
    void onDestroy() override { testLog(gameObject().name() + ".destroy"); }
};

/// Would point an as-built copy into another copy: refused when registered.
class Pointing : public Component {
public:
    static constexpr std::string_view kClassName = "Pointing";
    static void describe(ClassBuilder<Pointing>& c) { c.recyclable().field("target", &Pointing::target); }
    GameObject* target = nullptr;
};

constexpr const char* kFlashScene = R"({
    "templates": {
        "Flash": { "name": "Flash", "tag": "Fx",
            "components": [
                { "type": "Spark", "heat": 3, "label": "hot", "points": [[1, 2]] },
                { "type": "RigidBody", "useGravity": false, "startVelocity": [0, 2, 0] },
                { "type": "ParticleSystem", "playOnStart": true, "emissionRate": 600 },
                { "type": "AudioSource", "volume": 0.5 } ],
            "children": [ { "name": "Glow", "position": [0, 1, 0],
                "components": [ { "type": "Shape", "alpha": 0.5, "enabled": false }, { "type": "Sprite", "part": "glow" } ] } ] },
        "Mixed": { "name": "Mixed", "components": [ { "type": "Spark" }, { "type": "Plain" } ] } },
    "objects": [ { "name": "Watcher", "components": [ { "type": "Recorder" } ] },
                 { "name": "FxPool", "components": [ { "type": "Pool" } ] } ] })";

class TemplateSparesTest : public EngineTest {
protected:
    void SetUp() override {
        engine.registry().add<Spark>();
        ASSERT_EQ(loadScene("Range", kFlashScene), "");
        flash = engine.activeScene()->findTemplate("Flash");
        ASSERT_NE(flash, nullptr);
        runFrames(1);
    }
    GameObject* copy(Vec3 at = {}) { return engine.instantiate(*flash, at, Quat::identity()); }
    std::size_t parked() { return flash->spares().parked; }

    Template* flash = nullptr;
};

TEST_F(TemplateSparesTest, ADestroyedCopyComesBackAsBuilt) {
    GameObject* a = copy({5, 0, 0});
    runFrames(3);
    ASSERT_GT(a->getComponent<ParticleSystem>()->particleCount(), 0);
    // Everything a copy's life may change.
    GameObject* glow = a->children()[0];
    a->setName("Renamed");
    a->setTag("Other");
    glow->transform().setLocalPosition({7, 7, 7});
    glow->setActive(false);
    Spark* spark = a->getComponent<Spark>();
    spark->heat = 9;
    spark->label = std::string(100, 'x');
    spark->points.assign(50, Vec3{});
    spark->hits = 4;
    a->getComponent<RigidBody>()->setVelocity({9, 9, 9});
    a->getComponent<AudioSource>()->setVolume(0.9f);  // a rocket's motor, heard with it
    glow->getComponent<Shape>()->setEnabled(true);
    glow->getComponent<Sprite>()->alpha = 0.1f;
    recorder("Watcher")->target = a;

    engine.destroy(a);
    runFrames(1);
    EXPECT_EQ(parked(), 1u);
    EXPECT_EQ(recorder("Watcher")->target, nullptr);  // kept, but out of reach like any destroyed object
    EXPECT_EQ(engine.find("Renamed"), nullptr);

    log.clear();
    GameObject* b = copy({0, 3, 0});
    EXPECT_EQ(b, a);
    EXPECT_EQ(parked(), 0u);
    EXPECT_FALSE(b->destroyed());
    EXPECT_EQ(engine.find("Flash"), b);
    EXPECT_EQ(b->tag(), "Fx");
    EXPECT_EQ(b->transform().position(), (Vec3{0, 3, 0}));
    glow = b->children()[0];
    EXPECT_EQ(glow->transform().localPosition(), (Vec3{0, 1, 0}));
    EXPECT_TRUE(glow->activeInHierarchy());
    spark = b->getComponent<Spark>();
    EXPECT_EQ(spark->heat, 3.0f);
    EXPECT_EQ(spark->label, "hot");
    EXPECT_EQ(spark->points.size(), 1u);
    EXPECT_EQ(spark->hits, 0);
    EXPECT_EQ(b->getComponent<RigidBody>()->velocity(), (Vec3{0, 2, 0}));
    EXPECT_EQ(b->getComponent<ParticleSystem>()->particleCount(), 0);
    EXPECT_TRUE(b->getComponent<ParticleSystem>()->isPlaying());
    EXPECT_EQ(b->getComponent<AudioSource>()->volume, 0.5f);
    EXPECT_FALSE(glow->getComponent<Shape>()->enabled());
    EXPECT_EQ(glow->getComponent<Sprite>()->alpha, 1.0f);
    runFrames(1);
    // A new life: created, enabled and started again.
    EXPECT_EQ(logOf("Flash."), (std::vector<std::string>{"Flash.create heat=3", "Flash.enable", "Flash.start"}));
    EXPECT_EQ(logOfFrame(5), (std::vector<std::string>{"Flash.start", "Watcher.update", "Watcher.late"}));
    EXPECT_GT(b->getComponent<ParticleSystem>()->particleCount(), 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(TemplateSparesTest, OnlyAWholeUnchangedCopyIsKept) {
    struct Case {
        const char* what;
        std::function<void(GameObject& copy)> change;
        std::size_t kept;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](GameObject&) {}, 1},
        // The child goes back with it (an effect's part that goes early).
        {"a child destroyed first", [&](GameObject& c) {
             engine.destroy(c.children()[0]);
             runFrames(1);
         }, 1},
        {"a child destroyed first and another object put below it", [&](GameObject& c) {
             engine.destroy(c.children()[0]);
             runFrames(1);
             engine.createObject("Stray", &c);
         }, 0},
        {"an object of its own put below it", [&](GameObject& c) { engine.createObject("Stray", &c); }, 0},
        {"a component added that is not recyclable", [&](GameObject& c) { c.addComponent<Plain>(); }, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GameObject* c = copy();
        k.change(*c);
        engine.destroy(c);
        runFrames(1);
        EXPECT_EQ(parked(), k.kept);
        EXPECT_EQ(engine.find("Stray"), nullptr);  // destroyed with it all the same
        if (parked() > 0) {  // the spare taken out again, whole, so each case starts with none
            GameObject* again = copy();
            ASSERT_EQ(again->children().size(), 1u);
            EXPECT_EQ(again->children()[0]->name(), "Glow");
            EXPECT_EQ(again->children()[0]->parent(), again);
            EXPECT_FALSE(again->children()[0]->destroyed());
        }
    }
    // A pool's instance is the pool's: destroyed by something else, it is not the template's.
    Transform* pooled = engine.pools().get("FxPool")->spawn(flash, {}, Quat::identity());
    engine.destroy(&pooled->gameObject());
    runFrames(1);
    EXPECT_EQ(parked(), 0u);
    // A class that is not recyclable anywhere in the tree: every copy built anew.
    Template* mixed = engine.activeScene()->findTemplate("Mixed");
    engine.destroy(engine.instantiate(*mixed, {}, Quat::identity()));
    runFrames(1);
    EXPECT_EQ(mixed->spares().kind, TemplateSpares::Kind::Built);
    EXPECT_EQ(mixed->spares().parked, 0u);
}

TEST_F(TemplateSparesTest, ARecyclableComponentAddedInACopysLifeIsHandedOutByTheNextAdd) {
    // A tween started from code on an effect adds such a component to the copy.
    GameObject* a = copy();
    Spark* added = a->children()[0]->addComponent<Spark>();
    added->heat = 7;
    added->label = "added";
    runFrames(1);
    engine.destroy(a);
    runFrames(1);
    ASSERT_EQ(parked(), 1u);
    GameObject* b = copy();
    ASSERT_EQ(b, a);
    EXPECT_EQ(b->children()[0]->components().size(), 2u);  // as built: the added one is gone
    EXPECT_EQ(b->children()[0]->getComponent<Spark>(), nullptr);
    log.clear();
    Spark* again = engine.createObject("Other")->addComponent<Spark>();
    EXPECT_EQ(again, added);  // the same storage, as a new one
    EXPECT_EQ(again->heat, 1.0f);
    EXPECT_EQ(again->label, "spark");
    EXPECT_EQ(&again->gameObject(), engine.find("Other"));
    runFrames(1);
    EXPECT_EQ(logOf("Other."), (std::vector<std::string>{"Other.create heat=1", "Other.enable", "Other.start"}));
}

TEST_F(TemplateSparesTest, CopiesDestroyedTogetherAreAllKeptAndACopyMadeMeanwhileIsBuilt) {
    GameObject* a = copy();
    GameObject* b = copy();
    GameObject* c = copy();
    // Destroyed in the same round, after the copies: it makes one more while they are parked.
    GameObject* made = nullptr;
    recorder("Watcher")->destroyHook = [&](Recorder&) { made = copy({1, 1, 1}); };
    for (GameObject* o : {a, b, c, &recorder("Watcher")->gameObject()}) engine.destroy(o);
    runFrames(1);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made != a && made != b && made != c);
    EXPECT_FALSE(made->destroyed());
    EXPECT_EQ(parked(), 3u);
    std::vector<GameObject*> again = {copy(), copy(), copy(), copy()};
    EXPECT_EQ(parked(), 0u);
    for (GameObject* o : {a, b, c}) EXPECT_NE(std::find(again.begin(), again.end(), o), again.end());
    for (GameObject* o : again) EXPECT_EQ(o->children().size(), 1u);
    runFrames(1);
    EXPECT_EQ(logOf("Flash.start").size(), 5u + 3u);  // three firsts, the one made meanwhile, four more
}

TEST_F(TemplateSparesTest, ACopyKeptAcrossLoadsIsNotTakenBackByItsTemplate) {
    GameObject* kept = copy();
    engine.keepAcrossLoads(kept);
    ASSERT_EQ(loadScene("Other", R"({ "objects": [ { "name": "Ground" } ] })"), "");  // the template goes
    engine.destroy(kept);
    runFrames(1);  // under AddressSanitizer: no visit to the freed template
    EXPECT_EQ(engine.find("Flash"), nullptr);
    EXPECT_EQ(logOf("Flash.destroy").size(), 1u);
}

TEST(TemplateSparesDeathTest, ARecyclableClassThatRefersToObjectsIsRefused) {
    EXPECT_DEATH(ComponentRegistry().add<Pointing>(), "class Pointing is recyclable but its field target refers to objects");
}

}  // namespace
}  // namespace rd
