// Game time and real time.
//
// Both clocks are kept in integer nanoseconds so that summing frame durations never drifts:
// thirty frames at 60 fps are exactly 0.5 s. Real time advances by the front end's frame
// duration (headless: exactly 1/fps); game (scaled) time advances by that duration times the
// time scale, or, when a capture frame rate is set, by exactly 1/rate times the time scale.
//
// The setters refuse a value they cannot honour (not a number, infinite, negative, beyond the
// limits below): the old value stays and the refusal is logged, whoever called. The limits keep
// every sum of nanoseconds far from the 64-bit range, however long a run or a wait.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace rd {

class Log;
class Trace;

class Time {
public:
    static constexpr float kDefaultFixedStep = 0.02f;
    /// Time scales run from 0 (time stands still) to this.
    static constexpr float kMaxTimeScale = 100.0f;
    /// Fixed steps run up to kMaxFixedStep; a smaller one than kMinFixedStep (0 included) is
    /// raised to it, so the fixed-step loop always moves on.
    static constexpr float kMinFixedStep = 0.0001f;
    static constexpr float kMaxFixedStep = 10.0f;
    /// The longest duration the clocks take (about 31 years): longer waits, delays and frames
    /// are cut to it.
    static constexpr double kMaxSeconds = 1e9;
    static constexpr std::int64_t kMaxNs = 1'000'000'000'000'000'000;

    /// Scaled duration of the current frame, seconds.
    float deltaTime() const { return static_cast<float>(static_cast<double>(gameDeltaNs_) * 1e-9); }
    /// Real duration of the current frame, seconds.
    float unscaledDeltaTime() const { return static_cast<float>(static_cast<double>(realDeltaNs_) * 1e-9); }
    /// Scaled time since start, seconds.
    float time() const { return static_cast<float>(gameSeconds()); }
    double gameSeconds() const { return static_cast<double>(gameNs_) / 1e9; }
    /// Real time since start, seconds.
    float realtimeSinceStartup() const { return static_cast<float>(realSeconds()); }
    double realSeconds() const { return static_cast<double>(realNs_) / 1e9; }
    /// Frames begun since start; the first frame is 0.
    std::int64_t frameCount() const { return frame_; }

    float timeScale() const { return timeScale_; }
    /// From 0 to kMaxTimeScale; anything else is refused and logged.
    void setTimeScale(float scale);
    float fixedDeltaTime() const { return fixedStep_; }
    /// Up to kMaxFixedStep seconds; not a number, negative or larger is refused and logged.
    void setFixedDeltaTime(float seconds);

    int captureFramerate() const { return captureRate_; }
    /// 0 turns it off; a negative rate is refused and logged.
    void setCaptureFramerate(int rate);
    /// -1 leaves pacing to the platform.
    int targetFrameRate() const { return targetRate_; }
    void setTargetFrameRate(int rate) { targetRate_ = rate; }

    /// A duration in float seconds as nanoseconds, taken to the nearest microsecond: the float
    /// nearest 0.3 is a little above 0.3, and a wait of 0.3 s must not end a frame late for it.
    /// Not a number and anything up to 0 give 0; anything beyond kMaxSeconds gives kMaxNs.
    static std::int64_t toNs(float seconds) {
        if (!(seconds > 0.0f)) return 0;
        const double s = std::fmin(static_cast<double>(seconds), kMaxSeconds);
        return static_cast<std::int64_t>(std::llround(s * 1e6)) * 1000;
    }

    // Engine side.
    std::int64_t gameNs() const { return gameNs_; }
    std::int64_t gameDeltaNs() const { return gameDeltaNs_; }
    std::int64_t realDeltaNs() const { return realDeltaNs_; }
    std::int64_t realNs() const { return realNs_; }
    /// Begins a frame that lasted `realDeltaNs` of real time (0 for the very first frame).
    void beginFrame(std::int64_t realDeltaNs);
    /// Scaled time that fixed steps have consumed so far, ns.
    std::int64_t& fixedClockNs() { return fixedNs_; }
    void attachTrace(Trace* trace) { trace_ = trace; }
    /// Where refused settings are reported.
    void attachLog(Log* log) { log_ = log; }

private:
    void traceChange();
    void refuse(const char* setter, double value, const std::string& allowed, double kept);

    Trace* trace_ = nullptr;
    Log* log_ = nullptr;
    std::int64_t frame_ = -1;
    std::int64_t gameNs_ = 0;
    std::int64_t realNs_ = 0;
    std::int64_t gameDeltaNs_ = 0;
    std::int64_t realDeltaNs_ = 0;
    std::int64_t fixedNs_ = 0;
    double scaledCarryNs_ = 0.0;  // rounding left over, so scaled time does not drift
    float timeScale_ = 1.0f;
    float fixedStep_ = kDefaultFixedStep;
    int captureRate_ = 0;
    int targetRate_ = -1;
};

}  // namespace rd
