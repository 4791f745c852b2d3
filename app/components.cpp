/*
 * Hands the game's component classes to a registry, one add() per class, so that authored scenes
 * can name them. The registry belongs to the caller, and nothing is kept here. AdController2 shows
 * what such a class brings along: a kClassName and a static describe() that lists its fields and
 * methods under string names.
 */
#include "app/components.h"

#include "ads/AdController2.h"
#include "app/demo.h"
#include "launch/SplashScreen.h"
#include "launch/SplashScript.h"
#include "launch/SplashScript2.h"
#include "menus/ButtonClicked.h"
#include "menus/Categories.h"
#include "menus/Categoriesb.h"
#include "menus/CategoriesController.h"
#include "menus/CategoryHeavy.h"
#include "menus/CategoryLight.h"
#include "menus/CategoryPistols.h"
#include "menus/LoadingCircle.h"
#include "menus/ItemList.h"
#include "menus/MainMenu.h"
#include "menus/SceneLink.h"
#include "weapons/core/ForceRenderRate.h"
#include "weapons/core/GenericShooter2.h"
#include "weapons/core/MachineGun2.h"
#include "weapons/core/Minigun2.h"
#include "weapons/core/ShakeDetector.h"
#include "weapons/core/ShotEffects.h"
#include "weapons/core/TargetHoles.h"
#include "weapons/other/PistolScript.h"
#include "weapons/other/PistolScript2.h"
#include "weapons/other/PistolScript_final.h"
#include "weapons/other/RPG.h"
#include "weapons/other/flamethrower.h"
#include "nuke/CameraShake.h"
#include "nuke/DestroyAfterNuke.h"
#include "nuke/NukeCountdown.h"
#include "nuke/MoveToCamera.h"
#include "nuke/myNukeScript.h"
#include "platform/destruction.h"
#include "platform/framework.h"
#include "platform/consent.h"
#include "platform/projection.h"
#include "platform/rate_prompt.h"
#include "platform/recycle_grid.h"
#include "platform/scroll.h"
#include "platform/tween.h"
#include "platform/wind.h"

namespace rd {

// A new component needs a line here as well as its class, or scenes cannot name it. Each add()
// takes the class as a template argument, so its full definition has to be included above; a
// forward declaration is not enough to reach its static members.
void registerGameComponents(ComponentRegistry& registry) {
    registry.add<DemoProbe>();
    registry.add<AdController2>();
    registry.add<SplashScreen>();
    registry.add<SplashScript>();
    registry.add<SplashScript2>();
    registry.add<LoadingCircle>();
    registry.add<SceneLink>();
    registry.add<ScrollRect>();
    registry.add<ConsentPanel>();
    registry.add<RatePromptPanel>();
    registry.add<ButtonClicked>();
    registry.add<MainMenu>();
    // Categories and Categoriesb are two separate classes, so changing one registration does not
    // cover the other.
    registry.add<Categories>();
    registry.add<Categoriesb>();
    registry.add<RecycleGrid>();
    registry.add<CategoriesController>();
    // Not every class has a header of its own name: ItemDefinition arrives through one of the
    // includes above. Check for such classes before removing an include that looks unused.
    registry.add<ItemDefinition>();
    registry.add<ItemList>();
    registry.add<ItemTemplate>();
    registry.add<ScrollRectEvents>();
    registry.add<DataComponent>();
    registry.add<CategoryPistols>();
    registry.add<CategoryLight>();
    registry.add<CategoryHeavy>();
    registry.add<GenericShooter2>();
    registry.add<Minigun2>();
    registry.add<MachineGun2>();
    // The three PistolScript classes are registered side by side; none stands in for another.
    registry.add<PistolScript2>();
    registry.add<PistolScript>();
    registry.add<PistolScript_final>();
    registry.add<RPG>();
    registry.add<flamethrower>();
    registry.add<ShakeDetector>();
    registry.add<ShotLight>();
    registry.add<ShotSmoke>();
    registry.add<TargetHoles>();
    registry.add<TargetHit>();
    registry.add<Tween>();
    registry.add<WindZone>();
    registry.add<ScreenFade>();
    registry.add<DisableAfter>();
    registry.add<DebrisPiece>();
    registry.add<Destructible>();
    registry.add<DustWall>();
    registry.add<ShockWall>();
    registry.add<DestructionManager>();
    registry.add<myNukeScript>();
    registry.add<CameraShake>();
    registry.add<DestroyAfterNuke>();
    registry.add<MoveToCamera>();
    registry.add<NukeCountdown>();
    registry.add<PerspectiveCamera>();
    registry.add<ForceRenderRate>();
}

}  // namespace rd
