// CategoriesController: the grid form of the hub. Before its first frame it brings the entry
// remembered under "ScrollPos" into view (when it is below numberOfBoards and not in view
// already) and logs a line for every tap on the buttons under ButtonContainer.
//
// A remembered position below 0 (none of the grid's entries) is not scrolled to.
#pragma once

#include <string>

#include "platform/framework.h"
#include "platform/recycle_grid.h"

namespace rd {

class CategoriesController : public Component {
public:
    static constexpr std::string_view kClassName = "CategoriesController";
    static void describe(ClassBuilder<CategoriesController>& c);

    Transform* ButtonContainer = nullptr;

    void onStart() override;
    void AnItemClicked(std::string identifier);

private:
    RecycleGrid* _recycleGridLayout = nullptr;
    int numberOfBoards = 32;
};

}  // namespace rd
