/*
 * Restores the list's scroll position and attaches one shared click handler to the buttons found
 * under the container. The handler tells them apart by the object name bound to each listener, and
 * it only logs that name.
 */
#include "menus/CategoriesController.h"

#include "common/settings_keys.h"
#include "platform/app.h"
#include "platform/settings.h"
#include "platform/ui.h"

namespace rd {

void CategoriesController::describe(ClassBuilder<CategoriesController>& c) {
    c.field("_recycleGridLayout", &CategoriesController::_recycleGridLayout)
        .field("numberOfBoards", &CategoriesController::numberOfBoards, FieldRange::count())
        .field("ButtonContainer", &CategoriesController::ButtonContainer)
        .method("AnItemClicked", &CategoriesController::AnItemClicked);
}

void CategoriesController::onStart() {
    const int pos = settings().getInt(keys::kScrollPos, 0);
    // Positions count from 0, so with 5 boards the last usable one is 4; a stored position beyond
    // the list leaves it where it is.
    if (pos < numberOfBoards && _recycleGridLayout) _recycleGridLayout->scrollToIndex(pos, true);
    if (!ButtonContainer) return;
    const std::vector<Button*> buttons =
        ButtonContainer->gameObject().getComponentsInChildren<Button>();
    log().info("found " + std::to_string(buttons.size()));
    for (Button* b : buttons) {
        const std::string identifier = b->gameObject().name();
        // The handler is found by name, so the text must match the one registered in describe().
        // Listeners are appended, which keeps those a button already has.
        b->onClick.push_back({this, "AnItemClicked", identifier});
        log().info("added listener to" + identifier);
    }
}

void CategoriesController::AnItemClicked(std::string identifier) {
    log().info("item was clicked" + identifier);
}

}  // namespace rd
