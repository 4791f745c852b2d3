// A frame allocates nothing once the game has warmed up: spawns and despawns from a pool, copies of
// a template made and destroyed (an impact effect, a rocket), a routine started and a delayed call
// made every frame, objects switched on and off, rigid bodies stepped and the trace written to a
// file; nor does a drag on a scroll view with calls bound to its begin and end. Counted by this
// executable's own operator new (a count, not a time: support/alloc_watch.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "platform/scroll.h"
#include "support/alloc_watch.h"

namespace rd {
namespace {

/// Every frame: despawns what it spawned the frame before and spawns three more, makes a copy of
/// a template that destroys itself a little later, starts a short routine, makes a delayed call
/// and flips a light on or off.
class Churn : public Component {
public:
    static constexpr std::string_view kClassName = "Churn";
    static void describe(ClassBuilder<Churn>& c) {
        c.field("light", &Churn::light).method("Tick", &Churn::Tick).routine("Blink", &Churn::Blink);
    }

    GameObject* light = nullptr;
    int ticks = 0;
    int blinks = 0;

    void onUpdate() override {
        Pool* pool = pools().get("ShellPool");
        Template* shell = gameObject().scene()->findTemplate("Shell");
        for (Transform* t : live_) pool->despawn(t);
        live_.clear();
        for (int i = 0; i < 3; ++i) live_.push_back(pool->spawn(shell, {0.0f, 1.0f, 0.0f}, Quat::identity()));
        instantiate(*gameObject().scene()->findTemplate("Spark"), {0.0f, 0.5f, 0.0f}, Quat::identity());
        startRoutine("Blink", 0.05f);
        callLater("Tick", 0.02f);
        if (light) light->setActive(time().frameCount() % 2 == 0);
    }
    void Tick() { ++ticks; }
    Routine Blink(float s) {
        co_await seconds(s);
        ++blinks;
        co_await nextFrame();
        co_await endOfFrame();
    }

private:
    std::vector<Transform*> live_;
};

TEST(FrameAllocationTest, AWarmedUpFrameAllocatesNothing) {
#if !RD_WATCH_ALLOCATIONS
    GTEST_SKIP() << "AddressSanitizer owns the heap here";
#endif
    const int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    long counted = -1;
    {
        Engine engine;
        engine.registry().add<Churn>();
        engine.trace().setFile(fd);
        engine.setBuildList({"Range"});
        ASSERT_EQ(engine.loadFromText("Range", R"({
            "templates": { "Shell": { "name": "Shell", "components": [
                { "type": "RigidBody", "startVelocity": [0, 2, 1] },
                { "type": "ParticleSystem", "playOnStart": true, "emissionRate": 120 } ] },
                "Spark": { "name": "Spark", "components": [
                { "type": "Lifetime", "seconds": 0.1 },
                { "type": "RigidBody", "startVelocity": [0, 0, 3] },
                { "type": "ParticleSystem", "playOnStart": true, "emissionRate": 300 } ],
                "children": [ { "name": "Glow", "components": [ { "type": "Sprite", "part": "glow" } ] } ] } },
            "objects": [
                { "name": "ShellPool", "components": [ { "type": "Pool" } ] },
                { "name": "Light", "components": [ { "type": "ParticleSystem", "playOnStart": true } ] },
                { "name": "Gun", "components": [ { "type": "Churn", "light": "Light" } ] } ] })",
                                          "Range.json"),
                  "");
        constexpr std::int64_t kFrameNs = 1'000'000'000 / 60;
        for (int f = 0; f < 240; ++f) engine.runFrame(f == 0 ? 0 : kFrameNs);
        testing::startWatchingAllocations();
        for (int f = 0; f < 120; ++f) engine.runFrame(kFrameNs);
        counted = testing::stopWatchingAllocations().count;
        const Churn* churn = engine.findComponent<Churn>();
        ASSERT_NE(churn, nullptr);
        EXPECT_GT(churn->ticks, 300);
        EXPECT_GT(churn->blinks, 300);
    }
    ::close(fd);
    EXPECT_EQ(counted, 0) << "heap allocations in 120 warmed-up frames";
}

/// Counts the drags it is told of.
class DragCounter : public Component {
public:
    static constexpr std::string_view kClassName = "DragCounter";
    static void describe(ClassBuilder<DragCounter>& c) {
        c.method("Began", &DragCounter::Began).method("Ended", &DragCounter::Ended);
    }
    void Began() { ++began; }
    void Ended() { ++ended; }
    int began = 0;
    int ended = 0;
};

TEST(FrameAllocationTest, ADragAfterTheFirstAllocatesNothing) {
#if !RD_WATCH_ALLOCATIONS
    GTEST_SKIP() << "AddressSanitizer owns the heap here";
#endif
    const int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    long counted = -1;
    {
        Engine engine;
        engine.registry().add<DragCounter>();
        engine.registry().add<ScrollRect>();
        engine.trace().setFile(fd);
        engine.setBuildList({"List"});
        ASSERT_EQ(engine.loadFromText("List", R"({"objects": [
            {"name": "Counter", "components": [{"type": "DragCounter"}]},
            {"name": "View", "components": [{"type": "ScrollRect", "x": 0, "y": 0, "w": 1, "h": 0.5,
                "content": "View/Content", "contentHeight": 1.5,
                "onBeginDrag": [{"target": "Counter", "call": "DragCounter.Began"}],
                "onEndDrag": [{"target": "Counter", "call": "DragCounter.Ended"}]}],
             "children": [{"name": "Content", "children": [
                {"name": "Row", "components": [{"type": "Button", "x": 0.1, "y": 0.8, "w": 0.8, "h": 0.1}]}]}]}]})",
                                          "List.json"),
                  "");
        auto* view = engine.find("View")->getComponent<ScrollRect>();
        constexpr std::int64_t kFrameNs = 1'000'000'000 / 60;
        constexpr int kFinger = 3;
        auto drag = [&] {
            engine.input().touchDown(kFinger, 0.5f, 0.25f);
            engine.ui().pressThisFrame(view, kFinger);
            engine.runFrame(kFrameNs);
            for (int i = 1; i <= 8; ++i) {
                engine.input().touchDown(kFinger, 0.5f, 0.25f - 0.03f * static_cast<float>(i));
                engine.runFrame(kFrameNs);
            }
            engine.input().touchUp(kFinger);
            for (int i = 0; i < 120; ++i) engine.runFrame(kFrameNs);  // coasts to rest
        };
        engine.runFrame(0);
        drag();
        testing::startWatchingAllocations();
        for (int k = 0; k < 3; ++k) drag();
        counted = testing::stopWatchingAllocations().count;
        const DragCounter* counter = engine.findComponent<DragCounter>();
        EXPECT_EQ(counter->began, 4);
        EXPECT_EQ(counter->ended, 4);
    }
    ::close(fd);
    EXPECT_EQ(counted, 0) << "heap allocations in three drags after the first";
}

}  // namespace
}  // namespace rd
