// What a panel drawn over the game (the simulated ad card, the comfort options page) keeps from
// it. Each panel handles its own presses and keys; motion, the wheel and gamepad presses and
// sticks never reach the game under it. Releases pass, so nothing the game holds stays held,
// except the release of a back key whose press closed the panel: that would also walk the game
// back a screen.
#pragma once

#include <SDL.h>

namespace rd {

bool isBackKey(SDL_Keycode key);
/// Motion, the wheel, gamepad buttons and sticks.
bool isMotionOrPad(const SDL_Event& e);

}  // namespace rd
