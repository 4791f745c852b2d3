// The engine's own cost, apart from any game component: the frame with many waiting routines
// and many spawns, one routine resume against the number of routines waiting, a pooled spawn and
// despawn and a template copy made and destroyed against the number of live objects. The trace
// is off, as in play.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace {

constexpr std::int64_t kFrameNs = 1000000000 / 60;

/// Starts `routines` routines that wait and wait again, and each frame spawns `spawns` pooled
/// bodies while despawning the ones the frame before spawned.
class BenchDriver : public rd::Component {
public:
    static constexpr std::string_view kClassName = "BenchDriver";
    static void describe(rd::ClassBuilder<BenchDriver>&) {}

    int routines = 0;
    bool everyFrame = false;  // routines wait for the next frame instead of a timed wait
    int spawns = 0;
    rd::Pool* pool = nullptr;
    rd::Template* shell = nullptr;

    void onStart() override {
        for (int i = 0; i < routines; ++i)
            startRoutine(everyFrame ? EveryFrame() : Every(0.25f + static_cast<float>(i % 100) * 0.01f));
    }
    void onUpdate() override {
        if (!pool) return;
        for (rd::Transform* t : live_) pool->despawn(t);
        live_.clear();
        for (int i = 0; i < spawns; ++i)
            live_.push_back(pool->spawn(shell, {static_cast<float>(i), 0.0f, 0.0f}, rd::Quat::identity()));
    }

private:
    rd::Routine Every(float s) {
        for (;;) co_await rd::seconds(s);
    }
    rd::Routine EveryFrame() {
        for (;;) co_await rd::nextFrame();
    }
    std::vector<rd::Transform*> live_;
};

constexpr const char* kScene = R"({
    "templates": {
        "Shell": { "name": "Shell", "components": [ { "type": "RigidBody", "useGravity": false } ] },
        "Mark": { "name": "Mark", "components": [ { "type": "Sprite", "part": "mark" } ] } },
    "objects": [
        { "name": "ShellPool", "components": [ { "type": "Pool" } ] },
        { "name": "Driver", "components": [ { "type": "BenchDriver" } ] } ] })";

struct Bench {
    rd::Engine engine;
    BenchDriver* driver = nullptr;
    rd::Pool* pool = nullptr;
    rd::Template* shell = nullptr;

    explicit Bench(benchmark::State& state) {
        engine.registry().add<BenchDriver>();
        engine.setBuildList({"Bench"});
        const std::string err = engine.loadFromText("Bench", kScene, "Bench.json");
        if (!err.empty()) {
            state.SkipWithError(err.c_str());
            return;
        }
        driver = engine.find("Driver")->getComponent<BenchDriver>();
        pool = engine.pools().get("ShellPool");
        shell = engine.activeScene()->findTemplate("Shell");
    }
};

void BM_EngineFrameOverhead(benchmark::State& state) {
    Bench b(state);
    if (!b.driver) return;
    b.driver->routines = static_cast<int>(state.range(0));
    b.driver->spawns = static_cast<int>(state.range(1));
    b.driver->pool = b.pool;
    b.driver->shell = b.shell;
    std::int64_t frame = 0;
    for (; frame < 120; ++frame) b.engine.runFrame(frame == 0 ? 0 : kFrameNs);
    bench::startCounting();
    for (auto _ : state) b.engine.runFrame(kFrameNs);
    const bench::AllocCount n = bench::stopCounting();
    state.counters["allocs_per_frame"] =
        static_cast<double>(n.allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EngineFrameOverhead)->Args({1000, 200})->Unit(benchmark::kMicrosecond);

void BM_RoutineResume(benchmark::State& state) {
    Bench b(state);
    if (!b.driver) return;
    const auto count = state.range(0);
    b.driver->routines = static_cast<int>(count);
    b.driver->everyFrame = true;
    b.engine.runFrame(0);
    b.engine.runFrame(kFrameNs);
    for (auto _ : state) b.engine.runFrame(kFrameNs);
    // Every routine resumes once per frame: the frame's time over the count is one resume.
    state.counters["per_resume"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutineResume)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SpawnDespawn(benchmark::State& state) {
    Bench b(state);
    if (!b.driver) return;
    b.engine.runFrame(0);
    std::deque<rd::Transform*> live;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        live.push_back(b.pool->spawn(b.shell, {}, rd::Quat::identity()));
    // Keep one spare so a spawn finds a free instance rather than growing the pool.
    b.pool->despawn(b.pool->spawn(b.shell, {}, rd::Quat::identity()));
    for (auto _ : state) {
        live.push_back(b.pool->spawn(b.shell, {1.0f, 2.0f, 3.0f}, rd::Quat::identity()));
        b.pool->despawn(live.front());
        live.pop_front();
    }
}
BENCHMARK(BM_SpawnDespawn)->Arg(10)->Arg(1000);

/// A copy of a (non-pooled) template made and the oldest one destroyed, a frame each, among
/// `range(0)` live copies that take no part in the frame: what the frame costs beyond the
/// engine's fixed part is the copy's making and destroying. allocs_per_frame shows the spares.
void BM_CopyMakeDestroy(benchmark::State& state) {
    Bench b(state);
    if (!b.driver) return;
    rd::Template* mark = b.engine.activeScene()->findTemplate("Mark");
    b.engine.runFrame(0);
    // A ring of the live copies, oldest at `next` (a deque would allocate as it moves on).
    std::vector<rd::GameObject*> live;
    for (std::int64_t i = 0; i < state.range(0); ++i) live.push_back(b.engine.instantiate(*mark, {}, rd::Quat::identity()));
    std::size_t next = 0;
    auto frame = [&] {
        b.engine.destroy(live[next]);
        live[next] = b.engine.instantiate(*mark, {1.0f, 2.0f, 3.0f}, rd::Quat::identity());
        next = (next + 1) % live.size();
        b.engine.runFrame(kFrameNs);
    };
    for (int i = 0; i < 60; ++i) frame();
    bench::startCounting();
    for (auto _ : state) frame();
    const bench::AllocCount n = bench::stopCounting();
    state.counters["allocs_per_frame"] = static_cast<double>(n.allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CopyMakeDestroy)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
