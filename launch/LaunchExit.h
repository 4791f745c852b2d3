// The step every launch screen takes as it leaves: the next scene loads, and the banner is
// asked for and hidden at once, so it is loaded by the time a screen shows it.
#pragma once

#include <string>

namespace rd {

class Scenes;

void leaveLaunchScreen(Scenes& scenes, const std::string& nextScene);

}  // namespace rd
