#include "platform/frame_clock.h"

#include <time.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>

#include "platform/time.h"

namespace rd {

namespace {
constexpr std::int64_t kNsPerS = 1'000'000'000;

std::int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerS + ts.tv_nsec;
}

timespec toTimespec(std::int64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / kNsPerS);
    ts.tv_nsec = static_cast<long>(ns % kNsPerS);
    return ts;
}
}  // namespace

SteadyFrameClock::SteadyFrameClock() : originNs_(monotonicNs()) {
    // The kernel may otherwise let each wake run up to 50 us late to batch timers, and every
    // microsecond a sleep oversleeps is one the frame limiter must spin.
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

std::int64_t SteadyFrameClock::nowNs() { return monotonicNs() - originNs_; }

void SteadyFrameClock::sleepForNs(std::int64_t ns) {
    if (ns <= 0) return;
    timespec left = toTimespec(ns);
    // A signal cuts the sleep short; the rest is slept, so it never wakes early.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

void SteadyFrameClock::sleepUntilNs(std::int64_t ns) {
    const timespec due = toTimespec(originNs_ + ns);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {}
}

void SimulatedFrameClock::catchUp() {
    if (frameTime_) ns_ = std::max(ns_, frameTime_->realNs());
}

std::int64_t SimulatedFrameClock::nowNs() {
    catchUp();
    const std::int64_t now = ns_;
    ns_ += kReadStepNs;
    return now;
}

void SimulatedFrameClock::sleepForNs(std::int64_t ns) {
    catchUp();
    if (ns > 0) ns_ += ns;
}

void SimulatedFrameClock::sleepUntilNs(std::int64_t ns) {
    catchUp();
    ns_ = std::max(ns_, ns);
}

}  // namespace rd
