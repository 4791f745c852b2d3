// Loading a scene grows with its size, not with its size squared: N objects below one group,
// each with a control that calls into the one before it by path.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_loader.h"

namespace {

std::string sceneOf(int objects) {
    std::string text = R"({ "objects": [ { "name": "Group", "children": [ )";
    for (int i = 0; i < objects; ++i) {
        if (i > 0) text += ", ";
        const std::string name = "Object" + std::to_string(i);
        const std::string previous = "Group/Object" + std::to_string(i > 0 ? i - 1 : 0);
        text += R"({ "name": ")" + name + R"(", "components": [ { "type": "AudioSource" },
            { "type": "Button", "onClick": [ { "target": ")" + previous + R"(", "call": "AudioSource.Play" } ] } ] })";
    }
    return text + " ] } ] }";
}

/// The reading alone: parsing, building the objects, setting the fields.
void BM_ReadSceneWithReferences(benchmark::State& state) {
    rd::Engine engine;
    const std::string text = sceneOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string err;
        auto scene = rd::readScene(engine, "Big", 0, text, "Big.json", err);
        if (!scene) state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(scene.get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadSceneWithReferences)->RangeMultiplier(4)->Range(256, 4096)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
