#include "nuke/CameraShake.h"

#include "platform/tween.h"

namespace rd {

CameraShake* CameraShake::Instance = nullptr;


void CameraShake::onCreate() { Instance = this; }

// A shake asked for after the camera is gone must find no instance, not a freed one.
void CameraShake::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

void CameraShake::Shake(float duration, float strength) {
    if (Instance) Instance->OnShake(duration, strength);
}

void CameraShake::OnShake(float duration, float strength) {
    Tweens tweens(engine());
    tweens.shakePosition(transform(), duration, strength, 10, 90.0f, false, true);
    tweens.shakeRotation(transform(), duration, strength, 10, 90.0f, true);
}

}  // namespace rd
