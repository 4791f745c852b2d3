/*
 * Advances real and scaled game time by one frame per call, in whole nanoseconds, and traces the
 * scale and fixed step when a setter changes one.
 */
#include "platform/time.h"

#include <cmath>

#include "engine/trace.h"

namespace rd {

void Time::setTimeScale(float scale) {
    if (!(scale >= 0.0f)) scale = 0.0f;  // negative or NaN scales would run time backwards
    if (scale == timeScale_) return;
    timeScale_ = scale;
    traceChange();
}

void Time::setFixedDeltaTime(float seconds) {
    // A zero or negative step would make the fixed-step loop spin forever.
    if (!(seconds > 0.0f)) seconds = 0.0001f;
    if (seconds == fixedStep_) return;
    fixedStep_ = seconds;
    traceChange();
}

void Time::traceChange() {
    if (trace_) trace_->event("time").num("scale", timeScale_).num("fixed", fixedStep_);
}

void Time::beginFrame(std::int64_t realDeltaNs) {
    ++frame_;
    if (frame_ == 0) realDeltaNs = 0;
    realDeltaNs_ = realDeltaNs < 0 ? 0 : realDeltaNs;
    realNs_ += realDeltaNs_;
    // With a capture rate set, frames after frame 0 have a fixed unscaled length whatever the real
    // delta was: rate 50 gives 20,000,000 ns.
    const double base = captureRate_ > 0 && frame_ > 0 ? 1e9 / captureRate_
                                                       : static_cast<double>(realDeltaNs_);
    // The rounding remainder is carried so errors don't add up: at scale 0.5, two 3 ns frames give
    // 1.5, rounded to 2 with carry -0.5, then 1.0, together the exact 3.
    const double exact = base * static_cast<double>(timeScale_) + scaledCarryNs_;
    gameDeltaNs_ = std::llround(exact);
    scaledCarryNs_ = exact - static_cast<double>(gameDeltaNs_);
    gameNs_ += gameDeltaNs_;
}

}  // namespace rd
