/*
 * Removes its whole game object four seconds after it starts.
 */
#include "nuke/DestroyAfterNuke.h"

namespace rd {

void DestroyAfterNuke::onStart() { destroy(&gameObject(), 4.0f); }

}  // namespace rd
