// Frame pacing on this machine's real clock, side by side: 600 frames at 60 Hz for each way of
// waiting for the next frame, the frame itself doing no work. Frame k is due k/60 s after the
// first frame; the error is how far from that each frame really starts (late or early, in
// microseconds: p50_us, p99_us), drift_us is how far the last frame's due time lies from 599/60 s
// after the first's (frames lost to drifting deadlines), and cpu_us_per_frame is the thread's
// CPU time per frame. Each run takes ten seconds of wall time. The limiter runs once more
// against a competing load: a busy thread for every two hardware threads (busy_threads), each
// spinning until the run is over and at most kLoadSeconds, then stopping by itself.
//
//   governor:     the camera governor pacing by itself (display at 120 Hz, sync every refresh):
//                 whole-millisecond sleep to 5 ms before the frame, then a spin
//   limiter:      the window's frame limiter: a sleep to a measured margin, then a short spin
//   sleep_until:  std::this_thread::sleep_until the due time, nothing else
//   whole_ms:     sleeping the whole milliseconds left before the due time, nothing else
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "desktop/frame_limiter.h"
#include "engine/core/engine.h"
#include "platform/visual.h"
#include "weapons/core/ForceRenderRate.h"

namespace {

constexpr int kFrames = 600;
constexpr int kFps = 60;
constexpr int kLoadSeconds = 15;  // a run takes 10 s: the load stops by itself after this at most

std::int64_t threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

/// `waitFrame(k)` blocks until frame k should start and returns (start, due) on `clock`.
struct Start {
    std::int64_t startNs;
    std::int64_t dueNs;
};

void measure(benchmark::State& state, const std::function<Start(int)>& waitFrame) {
    for (auto _ : state) {
        std::vector<double> errorsUs;
        errorsUs.reserve(kFrames);
        const std::int64_t cpu0 = threadCpuNs();
        std::int64_t firstDue = 0, lastDue = 0;
        for (int k = 0; k < kFrames; ++k) {
            const Start s = waitFrame(k);
            if (k == 0) firstDue = s.dueNs;
            lastDue = s.dueNs;
            errorsUs.push_back(std::abs(static_cast<double>(s.startNs - s.dueNs)) * 1e-3);
        }
        const std::int64_t cpu = threadCpuNs() - cpu0;
        std::sort(errorsUs.begin(), errorsUs.end());
        auto quantile = [&](double q) {
            return errorsUs[std::min(errorsUs.size() - 1, static_cast<std::size_t>(q * static_cast<double>(errorsUs.size())))];
        };
        state.counters["p50_us"] = quantile(0.50);
        state.counters["p99_us"] = quantile(0.99);
        state.counters["drift_us"] =
            static_cast<double>(lastDue - firstDue - static_cast<std::int64_t>(kFrames - 1) * 1'000'000'000 / kFps) * 1e-3;
        state.counters["cpu_us_per_frame"] = static_cast<double>(cpu) * 1e-3 / kFrames;
    }
}

void BM_Pacing_governor(benchmark::State& state) {
    rd::SteadyFrameClock clock;
    rd::Engine engine;
    engine.registry().add<rd::ForceRenderRate>();
    engine.display().setClock(&clock);
    engine.display().setRefreshRate(120);
    engine.display().setVSyncCount(1);
    engine.setBuildList({"Paced"});
    const std::string err = engine.loadFromText(
        "Paced", R"({"objects": [{"name": "Main", "components": [{"type": "Camera"}, {"type": "ForceRenderRate"}]}]})",
        "Paced.json");
    if (!err.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    rd::GameObject* main = engine.find("Main");
    auto* governor = main->getComponent<rd::ForceRenderRate>();
    auto* camera = main->getComponent<rd::Camera>();
    measure(state, [&](int) {
        engine.display().raisePreRender(*camera);
        const std::int64_t start = clock.nowNs();
        return Start{start, std::llround(governor->currentFrameTime * 1e9)};
    });
    engine.display().setClock(nullptr);
}

void BM_Pacing_limiter(benchmark::State& state) {
    rd::SteadyFrameClock clock;
    rd::FrameLimiter limiter(clock);
    limiter.wait(kFps);  // the deadline's first frame: due at once
    measure(state, [&](int) {
        const std::int64_t start = limiter.wait(kFps);
        return Start{start, limiter.lastDueNs()};
    });
    state.counters["margin_us"] = static_cast<double>(limiter.marginNs()) * 1e-3;  // at the end
}

/// Busy threads competing for the cores while it exists: one for every two hardware threads,
/// each spinning until told to stop or kLoadSeconds have passed, whichever is first.
class CompetingLoad {
public:
    CompetingLoad() {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency() / 2);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kLoadSeconds);
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this, until] {
                std::uint64_t x = 1;
                while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
                    for (int k = 0; k < 10000; ++k) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
                sink_.fetch_add(x, std::memory_order_relaxed);
            });
    }
    ~CompetingLoad() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }
    CompetingLoad(const CompetingLoad&) = delete;
    CompetingLoad& operator=(const CompetingLoad&) = delete;
    std::size_t size() const { return threads_.size(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

void BM_Pacing_limiter_loaded(benchmark::State& state) {
    CompetingLoad load;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the load under way
    BM_Pacing_limiter(state);
    state.counters["busy_threads"] = static_cast<double>(load.size());
}

/// The plain ways sleep with the kernel's default timer slack, as a program that asks for
/// nothing does (the engine's clock asks for the least on the thread that makes it).
void defaultTimerSlack() { prctl(PR_SET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL); }

void BM_Pacing_sleep_until(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    defaultTimerSlack();
    const auto t0 = Clock::now() + std::chrono::milliseconds(1);
    measure(state, [&](int k) {
        const auto due = t0 + std::chrono::nanoseconds(static_cast<std::int64_t>(k) * 1'000'000'000 / kFps);
        std::this_thread::sleep_until(due);
        return Start{std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count(),
                     std::chrono::duration_cast<std::chrono::nanoseconds>(due - t0).count()};
    });
}

void BM_Pacing_whole_ms(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    defaultTimerSlack();
    const auto t0 = Clock::now() + std::chrono::milliseconds(1);
    measure(state, [&](int k) {
        const auto due = t0 + std::chrono::nanoseconds(static_cast<std::int64_t>(k) * 1'000'000'000 / kFps);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
        if (left.count() > 0) std::this_thread::sleep_for(left);
        return Start{std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count(),
                     std::chrono::duration_cast<std::chrono::nanoseconds>(due - t0).count()};
    });
}

}  // namespace

BENCHMARK(BM_Pacing_governor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pacing_limiter)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pacing_limiter_loaded)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pacing_sleep_until)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pacing_whole_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
