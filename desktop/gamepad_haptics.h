// Haptic pulses as gamepad rumble; without a gamepad, a short shake of the picture.
#pragma once

#include <SDL.h>

#include <functional>

#include "platform/haptics.h"

namespace rd {

class GamepadHaptics : public HapticDevice {
public:
    /// `screenKick(strength, seconds)` is called when no gamepad can rumble.
    explicit GamepadHaptics(std::function<void(float, float)> screenKick) : kick_(std::move(screenKick)) {}

    void pulse(HapticKind kind) override;
    void stopAll() override;

    struct Rumble {
        Uint16 low, high;
        Uint32 ms;
        float kick;  // pixels of screen shake instead
    };
    static Rumble rumbleFor(HapticKind kind);

private:
    SDL_GameController* pad() const;
    std::function<void(float, float)> kick_;
};

}  // namespace rd
