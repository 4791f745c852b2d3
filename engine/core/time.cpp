/*
 * Keeps two clocks in whole nanoseconds, one of real time and one of game time, and moves both on
 * once a frame in beginFrame(). Game time follows the real delta, or a fixed step while a capture
 * rate is set, multiplied by the time scale. The setters check their values first: a bad one is
 * logged and the old value stays. Accepted changes to the scale or the fixed step are also traced.
 */
#include "platform/time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/trace.h"
#include "platform/app.h"

namespace rd {

namespace {

// Short form for messages, at most six significant digits.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

// Only reports; the setter itself returns without storing. With no log attached the refusal is
// silent.
void Time::refuse(const char* setter, double value, const std::string& allowed, double kept) {
    if (log_)
        log_->error(std::string("Time.") + setter + "(" + number(value) + ") refused: " + allowed +
                    "; it stays " + number(kept));
}

// The range test is written as a negated "inside" so that NaN, which fails every comparison, is
// refused too.
void Time::setTimeScale(float scale) {
    // Negative or NaN scales would run time backwards; huge ones would overflow the clock.
    if (!(scale >= 0.0f && scale <= kMaxTimeScale)) {
        refuse("setTimeScale", scale, "the time scale must be a number from 0 to " + number(kMaxTimeScale), timeScale_);
        return;
    }
    if (scale == timeScale_) return;
    timeScale_ = scale;
    traceChange();
}

void Time::setFixedDeltaTime(float seconds) {
    if (!(seconds >= 0.0f && seconds <= kMaxFixedStep)) {
        refuse("setFixedDeltaTime", seconds, "the fixed step must be a number of seconds from 0 to " + number(kMaxFixedStep), fixedStep_);
        return;
    }
    // A zero step would make the fixed-step loop spin forever.
    seconds = std::max(seconds, kMinFixedStep);
    // Compared after the raise to the minimum, so asking for 0 twice traces one change at most.
    if (seconds == fixedStep_) return;
    fixedStep_ = seconds;
    traceChange();
}

void Time::setCaptureFramerate(int rate) {
    if (rate < 0) {
        refuse("setCaptureFramerate", rate, "the capture frame rate must be 0 (off) or above", captureRate_);
        return;
    }
    captureRate_ = rate;
}

void Time::traceChange() {
    if (trace_) trace_->event("time").num("scale", timeScale_).num("fixed", fixedStep_);
}

// Frame 0 covers no time, whatever delta is passed in. Later negative deltas count as 0, so
// neither clock runs backwards.
void Time::beginFrame(std::int64_t realDeltaNs) {
    ++frame_;
    if (frame_ == 0) realDeltaNs = 0;
    realDeltaNs_ = std::clamp<std::int64_t>(realDeltaNs, 0, kMaxNs);
    realNs_ = std::min(realNs_ + realDeltaNs_, kMaxNs);
    // At a capture rate of 50 each frame is worth 20,000,000 ns of game time before scaling,
    // however long it really took; the real clock still moves by the measured delta.
    const double base = captureRate_ > 0 && frame_ > 0 ? 1e9 / captureRate_
                                                       : static_cast<double>(realDeltaNs_);
    // Bounded before rounding: a float cast beyond the 64-bit range is undefined.
    const double exact = std::min(base * static_cast<double>(timeScale_) + scaledCarryNs_,
                                  static_cast<double>(kMaxNs));
    gameDeltaNs_ = std::llround(exact);
    // The rounding remainder goes into the next frame, so game time does not drift. At a capture
    // rate of 60 and scale 1, three frames give 16666667, 16666666 and 16666667 ns, exactly
    // 50,000,000 together.
    scaledCarryNs_ = exact - static_cast<double>(gameDeltaNs_);
    gameNs_ = std::min(gameNs_ + gameDeltaNs_, kMaxNs);
}

}  // namespace rd
