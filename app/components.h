// Every component class that authored scenes may name.
#pragma once

namespace rd {

class ComponentRegistry;

/// Registers the game's components and the engine demo's.
void registerGameComponents(ComponentRegistry& registry);

}  // namespace rd
