/*
 * Decides from the engine's current scene and its two prompts, keeping no state of its own.
 */
#include "app/back_key.h"

#include "common/scene_catalogue.h"
#include "engine/core/engine.h"

namespace rd {

bool backLeavesGame(Engine& engine) {
    const bool dialogUp = engine.consent().showing() || engine.ratePrompt().isShowing();
    return engine.activeName() == scenes::kCategoriesB && !dialogUp;
}

}  // namespace rd
