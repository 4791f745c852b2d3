// What the back key does at the top of the game, for every front end alike.
#pragma once

namespace rd {

class Engine;

/// Whether the back key leaves the game now: on the first menu page, unless the consent dialog
/// or the rate prompt covers it (the key closes that instead). The window quits then; the
/// browser lets the page go back. Elsewhere the game's own components take the key.
bool backLeavesGame(Engine& engine);

}  // namespace rd
