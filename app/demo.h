// DemoProbe: a small component of the engine's own, not part of the game. Its scene ("Demo")
// exercises the engine end to end in a headless run: held fire plays a sound with random pitch
// and a haptic pulse, counts down on a segment display and spawns pooled objects; a routine
// started by name blinks an object; the back key loads `nextScene`.
#pragma once

#include <string>

#include "platform/framework.h"

namespace rd {

class AudioSource;
class Animation;
class SegmentDisplay;
class Toggle;
struct AudioClip;

class DemoProbe : public Component {
public:
    static constexpr std::string_view kClassName = "DemoProbe";
    static void describe(ClassBuilder<DemoProbe>& c);

    AudioSource* source = nullptr;
    AudioClip* shot = nullptr;
    Animation* animator = nullptr;
    std::string fireClip;
    SegmentDisplay* display = nullptr;
    Toggle* toggle = nullptr;
    Template* spawnTemplate = nullptr;
    std::string poolName = "ShellPool";
    GameObject* blinker = nullptr;
    std::string nextScene;
    int count = 10;

    void onCreate() override;
    void onUpdate() override;
    void onLateUpdate() override;

    void ToggleSlow();
    void Refill();
    Routine Blink(float seconds);
    Routine ReturnLater(Transform* t);
};

}  // namespace rd
