// The world seen in perspective from a camera that carries a PerspectiveCamera (the nuke
// screen), and the screen fades drawn over the finished picture. Both draw into the renderer's
// current target; see platform/projection.h and platform/destruction.h for what they show.
#pragma once

#include <SDL.h>

namespace rd {

class Engine;
class ComfortView;

/// Draws sky, ground and the world from the live PerspectiveCamera, far things first. Returns
/// false, drawing nothing, when the scene has none. `comfort`, when given, may hold the camera
/// still through a shake.
bool drawPerspectiveWorld(SDL_Renderer* renderer, Engine& engine, int width, int height,
                          ComfortView* comfort = nullptr);

/// Covers the picture with every live screen fade at its current opacity; `comfort`, when given,
/// draws them (a light fade slower and dimmer with reduced flashing).
void drawScreenFades(SDL_Renderer* renderer, Engine& engine, int width, int height, ComfortView* comfort = nullptr);

}  // namespace rd
