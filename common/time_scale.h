// The time-scale rule: whenever slow motion changes the time scale, the fixed physics step
// follows it (0.02 s times the scale), so physics keeps its number of steps per game second.
#pragma once

#include "platform/time.h"

namespace rd {

inline constexpr float kNormalFixedStep = 0.02f;

/// Time scale `scale` and fixed step 0.02 s times the scale.
inline void applyTimeScale(Time& time, float scale) {
    time.setTimeScale(scale);
    time.setFixedDeltaTime(kNormalFixedStep * time.timeScale());
}

/// Back to time scale 1 and the 0.02 s fixed step.
inline void restoreNormalTime(Time& time) { applyTimeScale(time, 1.0f); }

}  // namespace rd
