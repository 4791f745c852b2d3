/*
 * Looks up motor strengths and a length for each kind of pulse and plays them on the first
 * attached controller that is already open, falling back to the kick callback when none rumbles.
 */
#include "desktop/gamepad_haptics.h"

namespace rd {

GamepadHaptics::Rumble GamepadHaptics::rumbleFor(HapticKind kind) {
    switch (kind) {
        case HapticKind::Selection: return {0x2000, 0x3000, 25, 0.0f};
        case HapticKind::Success: return {0x4000, 0x6000, 60, 0.0f};
        case HapticKind::MediumImpact: return {0x9000, 0xA000, 45, 3.0f};
        case HapticKind::HeavyImpact: return {0xFFFF, 0xFFFF, 160, 9.0f};
    }
    return {0, 0, 0, 0.0f};
}

SDL_GameController* GamepadHaptics::pad() const {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            if (SDL_GameController* p = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i))) return p;
    return nullptr;
}

void GamepadHaptics::pulse(HapticKind kind) {
    const Rumble r = rumbleFor(kind);
    SDL_GameController* p = pad();
    if (p && SDL_GameControllerRumble(p, r.low, r.high, r.ms) == 0) return;
    // Selection and Success carry a zero kick, so without rumble they do nothing; HeavyImpact
    // passes 9 and its 160 ms as 0.16 s.
    if (kick_ && r.kick > 0.0f) kick_(r.kick, static_cast<float>(r.ms) / 1000.0f);
}

void GamepadHaptics::stopAll() {
    if (SDL_GameController* p = pad()) SDL_GameControllerRumble(p, 0, 0, 0);
}

}  // namespace rd
