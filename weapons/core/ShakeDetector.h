// ShakeDetector: reloads the scene's weapon when the phone is shaken, for the weapons that have
// no shake test of their own (pistol, flamethrower, rocket launcher). It refers to one weapon; of
// several set references only the first in its order of preference is reloaded.
#pragma once

#include "platform/framework.h"

namespace rd {

class PistolScript2;
class flamethrower;
class RPG;
class Minigun2;
class GenericShooter2;

class ShakeDetector : public Component {
public:
    static constexpr std::string_view kClassName = "ShakeDetector";
    static void describe(ClassBuilder<ShakeDetector>& c);

    float ShakeDetectionThreshold = 0.0f;  // g
    float MinShakeInterval = 0.0f;         // seconds of real time
    float sqrShakeDetectionThreshold = 0.0f;  // runtime
    float timeSinceLastShake = 0.0f;          // runtime: real time of the last accepted shake
    // The field names are the weapons' own; the types need qualifying where a name hides one.
    rd::PistolScript2* PistolScript2 = nullptr;
    rd::flamethrower* flamethrowerScript = nullptr;
    RPG* RpgScript = nullptr;
    Minigun2* minigunScript = nullptr;
    GenericShooter2* genericShooterScript = nullptr;

    void onStart() override;
    void onUpdate() override;
};

}  // namespace rd
