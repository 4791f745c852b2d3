/*
 * Polls the acceleration each frame and turns a strong enough reading into a reload call on one
 * weapon. A reading must pass two gates, first strength, then real time since the last accepted
 * shake.
 */
#include "weapons/core/ShakeDetector.h"

#include "platform/input.h"
#include "platform/time.h"
#include "weapons/core/GenericShooter2.h"
#include "weapons/core/Minigun2.h"
#include "weapons/other/PistolScript2.h"
#include "weapons/other/RPG.h"
#include "weapons/other/flamethrower.h"

namespace rd {

void ShakeDetector::describe(ClassBuilder<ShakeDetector>& c) {
    c.field("ShakeDetectionThreshold", &ShakeDetector::ShakeDetectionThreshold, FieldRange::atLeast(0))
        .field("MinShakeInterval", &ShakeDetector::MinShakeInterval, FieldRange::atLeast(0))
        .field("PistolScript2", &ShakeDetector::PistolScript2)
        .field("flamethrowerScript", &ShakeDetector::flamethrowerScript)
        .field("RpgScript", &ShakeDetector::RpgScript)
        .field("minigunScript", &ShakeDetector::minigunScript)
        .field("genericShooterScript", &ShakeDetector::genericShooterScript);
}

void ShakeDetector::onStart() {
    // Squared once so the frame test needs no square root: a threshold of 2 gives 4, and a reading
    // of (1, 1, 1), squared length 3, is ignored.
    sqrShakeDetectionThreshold = ShakeDetectionThreshold * ShakeDetectionThreshold;
}

void ShakeDetector::onUpdate() {
    if (input().acceleration().sqrMagnitude() < sqrShakeDetectionThreshold) return;
    const float now = time().realtimeSinceStartup();
    // Real time keeps the gap the same in slow motion: with 0.5, a shake taken at 10.0 blocks
    // others until 10.5.
    if (now < timeSinceLastShake + MinShakeInterval) return;
    if (PistolScript2) PistolScript2->DoReload();
    else if (flamethrowerScript) flamethrowerScript->reload();
    else if (RpgScript) RpgScript->reload();
    else if (minigunScript) minigunScript->DoReload();
    else if (genericShooterScript) genericShooterScript->DoReload();
    timeSinceLastShake = now;  // also when nothing was set
}

}  // namespace rd
