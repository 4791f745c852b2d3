// The live real-time clock of the main thread and its sleeps.
//
// Time (platform/time.h) is sampled once per frame, so every routine of a frame sees the same
// "now". Code that paces frames needs the clock as it moves within a frame, and a way to block
// the main thread: that is this. Readings are nanoseconds since the clock's start.
#pragma once

#include <cstdint>

namespace rd {

class Time;

class FrameClock {
public:
    virtual ~FrameClock() = default;
    /// Nanoseconds since the clock's start, read now.
    virtual std::int64_t nowNs() = 0;
    /// Blocks for `ns` (returns at once for 0 or less); it may wake late, never early.
    virtual void sleepForNs(std::int64_t ns) = 0;
    /// Blocks until the clock reads `ns` or later; it may wake late, never early.
    virtual void sleepUntilNs(std::int64_t ns) = 0;
};

/// The machine's monotonic clock; sleeps really block the thread. Made on the thread that
/// sleeps (the main thread): it asks the kernel for the least timer slack for that thread.
class SteadyFrameClock final : public FrameClock {
public:
    SteadyFrameClock();
    std::int64_t nowNs() override;
    void sleepForNs(std::int64_t ns) override;
    void sleepUntilNs(std::int64_t ns) override;

private:
    std::int64_t originNs_ = 0;  // the monotonic clock's reading at construction
};

/// The headless clock: nothing sleeps. A sleep advances it by exactly its duration, and each
/// read advances it by kReadStepNs, so a loop spinning until a moment is due ends. It never reads
/// behind the real time of the current frame (`frameTime`, when attached), so it keeps up with a
/// runner that advances frames on a clock of its own.
class SimulatedFrameClock final : public FrameClock {
public:
    static constexpr std::int64_t kReadStepNs = 1000;

    std::int64_t nowNs() override;
    void sleepForNs(std::int64_t ns) override;
    void sleepUntilNs(std::int64_t ns) override;

    void attachTime(const Time* frameTime) { frameTime_ = frameTime; }
    /// Sets the reading (tests).
    void setNs(std::int64_t ns) { ns_ = ns; }

private:
    void catchUp();
    const Time* frameTime_ = nullptr;
    std::int64_t ns_ = 0;
};

}  // namespace rd
