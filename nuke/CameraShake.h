// CameraShake: shakes the camera it sits on. The one created last is the class-wide Instance.
#pragma once

#include "platform/framework.h"

namespace rd {

class CameraShake : public Component {
public:
    static constexpr std::string_view kClassName = "CameraShake";
    static void describe(ClassBuilder<CameraShake>&) {}

    static CameraShake* Instance;

    /// Shakes through Instance: `duration` seconds, `strength` a distance for the position and
    /// degrees for the rotation. Without an instance nothing happens.
    static void Shake(float duration, float strength);
    void OnShake(float duration, float strength);

    void onCreate() override;
    void onDestroy() override;
};

}  // namespace rd
