// The grid form of the hub: cells recycled as they scroll (only those in view exist), a tap
// remembering its entry and opening build index entry + 2, snapping by pages after a drag or
// a wheel movement, the controller's restore and its log lines, the numbers data source.
#include "menu_fixture.h"
#include "menus/CategoriesController.h"
#include "menus/ItemList.h"
#include "platform/recycle_grid.h"

namespace rd::testing {
namespace {

// The tests open the grid scene, act on it through cells, drag events or raw touches, let frames
// pass while it scrolls, and then compare the first entry shown, the current index and the traced
// events. The grid has 21 entries in three columns with nine in view, so a page is nine entries
// and the last full view begins at entry 12; most expected numbers follow from that. Touch tests
// go through the input and UI layers, while the settling tests call the drag handlers themselves
// to control the speed exactly.
class GridTest : public MenuFixture {
protected:
    // Both pointers belong to the scene just loaded and go stale when another one replaces it, so
    // each reload goes through here, or has to look the grid up again itself.
    void open() {
        load("CategoriesGrid");
        frame();
        grid = find<RecycleGrid>();
        events_ = find<ScrollRectEvents>();
    }
    // Gives null if the entry is out of view. A switched-off cell is passed over even if it still
    // holds this index, because it is not what the player sees.
    ItemTemplate* cellOf(int index) {
        for (ItemTemplate* t :
             engine().activeScene()->objects().empty() ? std::vector<ItemTemplate*>{} : all())
            if (t->item().index == index && t->gameObject().activeSelf()) return t;
        return nullptr;
    }
    // Includes switched-off cells, so it counts what has been created, where grid->visible()
    // counts what is showing.
    std::vector<ItemTemplate*> all() {
        std::vector<ItemTemplate*> out;
        for (const auto& o : engine().activeScene()->objects())
            if (auto* t = o->getComponent<ItemTemplate>()) out.push_back(t);
        return out;
    }
    int firstShown() {
        // With nothing in view this large start value is returned, which matches no entry and
        // makes the comparison fail.
        int lowest = 1 << 30;
        for (const GridListItem& i : grid->visible()) lowest = std::min(lowest, i.index);
        return lowest;
    }
    RecycleGrid* grid = nullptr;
    ScrollRectEvents* events_ = nullptr;
};

TEST_F(GridTest, ATapStoresTheEntryAndOpensItsWeaponAtOnce) {
    const std::pair<int, int> table[] = {{0, 2}, {5, 7}};
    for (const auto& [entry, index] : table) {
        SCOPED_TRACE(entry);
        // The tap leaves the grid scene, so each row of the table needs it opened afresh.
        open();
        clearTrace();
        ItemTemplate* cell = cellOf(entry);
        ASSERT_NE(cell, nullptr);
        cell->OnClick();
        EXPECT_EQ(scrollPos(), entry);
        EXPECT_EQ(count("haptic", {{"kind", "selection"}}), 1u);
        // Entry 0 opens build index 2 and entry 5 opens 7.
        EXPECT_EQ(count("scene", {{"index", index}, {"mode", "single"}}), 1u);
        EXPECT_EQ(clicks(), 0u);
        EXPECT_EQ(count("log",
                        {{"text", "index:" + std::to_string(entry) + " text:" +
                                      (entry == 0 ? std::string("9MM") : std::string("Minigun"))}}),
                  1u);
        frames(2);
    }
}

TEST_F(GridTest, OnlyTheCellsInViewExistAndTheyAreReused) {
    open();
    EXPECT_EQ(grid->visible().size(), 9u);
    EXPECT_EQ(all().size(), 9u);
    // Entry 17 is in the row of 15 to 17. With that row on top the view would run to entry 23,
    // past the last one, 20, so scrolling stops with 12 on top.
    grid->scrollToIndex(17);
    frames(30);
    EXPECT_EQ(firstShown(), 12) << "the last three rows of 21 entries: the view's end";
    EXPECT_EQ(grid->visible().size(), 9u);
    // Twelve is the view plus one row of three, the spare cells a row needs while it is partly in
    // view.
    EXPECT_LE(all().size(), 12u) << "cells leaving the view are handed the entries coming in";
    EXPECT_NE(cellOf(17), nullptr);
}

TEST_F(GridTest, ADragEndingWhereItBeganSnapsBackAndASwipeUpGoesForward) {
    open();
    grid->scrollToIndex(3);
    frames(30);
    ASSERT_EQ(firstShown(), 3);
    events_->OnBeginDrag();
    events_->OnEndDrag();  // no press moved: a zero vector
    // A zero movement sets both flags, yet no page is turned: the current entry, not the flags,
    // decides where it snaps.
    EXPECT_TRUE(events_->swipeLeft());
    EXPECT_TRUE(events_->swipeUp());
    frames(30);
    EXPECT_EQ(grid->currentIndex(), 3) << "snapped back to the current entry";
    EXPECT_FALSE(events_->settling());

    ScrollRect* view = find<ScrollRect>();
    // The finger goes from y 0.6 to 0.55 in five steps, one a frame, so that the movement is seen
    // as a drag and not as a tap. A falling y means up the screen.
    engine().input().touchDown(4, 0.5f, 0.6f);
    engine().ui().pressThisFrame(view, 4);
    frame();
    for (int i = 1; i <= 5; ++i) {
        engine().input().touchDown(4, 0.5f, 0.6f - 0.01f * static_cast<float>(i));
        frame();
    }
    engine().input().touchUp(4);
    frames(60);
    EXPECT_FALSE(events_->swipeUp()) << "a finger moving up the screen";
    // Entry 3 plus a page of nine is 12, which is also the last start that fills the view.
    EXPECT_EQ(grid->currentIndex(), 12) << "forward: a page on, which is the last page";
}

TEST_F(GridTest, ADragBegunOnACellPagesTheGridAndOpensNothing) {
    open();
    ItemTemplate* cell = cellOf(4);
    ASSERT_NE(cell, nullptr);
    const auto* button = cell->gameObject().getComponent<Button>();
    ASSERT_NE(button, nullptr);
    // The centre of the cell's button, so that the press really lands on the button and it has to
    // give the touch up to the scroll view.
    const float x = button->x + button->w / 2, y = button->y + button->h / 2;
    // Clears the load of the grid scene itself, which would otherwise count as an opened scene
    // below.
    clearTrace();
    engine().input().touchDown(4, x, y);
    frame();
    for (int i = 1; i <= 5; ++i) {
        engine().input().touchDown(4, x, y - 0.01f * static_cast<float>(i));
        frame();
    }
    engine().input().touchUp(4);
    frames(60);
    EXPECT_EQ(count("drag", {{"op", "begin"}}), 1u);
    EXPECT_EQ(grid->currentIndex(), 9) << "a page forward, as from the free space";
    EXPECT_EQ(count("scene"), 0u) << "the cell the drag began on opens nothing";
}

TEST_F(GridTest, SettlingWaitsForTheSpeedAndNeverSnapsAtAnEnd) {
    open();
    grid->scrollToIndex(3);
    frames(30);
    ScrollRect* view = find<ScrollRect>();
    events_->OnBeginDrag();
    events_->OnEndDrag();
    // The limit is a speed of ten cells a second. Half a unit above it the view coasts on; half a
    // unit below, further down, it snaps in the next frame.
    view->setVelocity({0.0f, 10.0f * grid->cellSize() + 0.5f, 0.0f});
    const float before = view->offset().y;
    frame();
    EXPECT_TRUE(events_->settling()) << "too fast to snap";
    EXPECT_NE(view->offset().y, before);
    view->setVelocity({0.0f, 10.0f * grid->cellSize() - 0.5f, 0.0f});
    frame();
    EXPECT_FALSE(events_->settling()) << "slow enough: snapped";

    open();  // at the top end
    events_->OnBeginDrag();
    events_->OnEndDrag();
    frames(5);
    EXPECT_TRUE(events_->settling()) << "resting at an end it waits for the next drag";
    events_->OnScroll(0.0f, -1.0f);  // the wheel at the top end does nothing either
    frames(30);
    EXPECT_EQ(grid->currentIndex(), 0);
}

TEST_F(GridTest, ACellWithoutDataKeepsItsEntryAndStillCompletes) {
    open();
    ItemTemplate* cell = cellOf(4);
    ASSERT_NE(cell, nullptr);
    bool completed = false;
    // An entry without data leaves the cell's old item in place, but the callback still has to
    // run, so that whoever waits for it is not held up.
    cell->OnRecycle(GridListItem{11, GridEntry{}, &cell->gameObject()}, [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_EQ(cell->item().index, 4);
    EXPECT_EQ(cell->item().data.text, "HMG");
}

TEST_F(GridTest, TheControllerRestoresBelowThirtyTwoAndLogsEveryButton) {
    setScrollPos(15);
    open();
    frames(30);
    // As with entry 17 above, the row of 15 cannot reach the top, so the view ends with 12 first.
    EXPECT_EQ(firstShown(), 12) << "entry 15 brought into view";
    EXPECT_EQ(count("log", {{"text", "found 2"}}), 1u);
    EXPECT_EQ(count("log", {{"text", "added listener toHelpButton"}}), 1u);
    EXPECT_EQ(count("log", {{"text", "added listener toAboutButton"}}), 1u);
    press("AboutButton");
    frame();
    EXPECT_EQ(count("log", {{"text", "item was clickedAboutButton"}}), 1u);

    // 32 is the first value above the accepted range and -1 lies below it; both leave the grid at
    // its start.
    for (int pos : {32, -1}) {
        SCOPED_TRACE(pos);
        setScrollPos(pos);
        open();
        frames(30);
        EXPECT_EQ(firstShown(), 0);
    }
}

TEST_F(GridTest, TheNumbersSourceLabelsItsCellsAndLogsTaps) {
    loadText("Numbers", R"({"templates": {"Cell": {"name": "Cell",
        "components": [{"type": "Button", "x": 0, "y": 0, "w": 0.2, "h": 0.1}],
        "children": [{"name": "text", "components": [{"type": "TextLabel", "x": 0, "y": 0, "w": 0.2, "h": 0.1}]}]}},
      "objects": [
        {"name": "View", "components": [{"type": "ScrollRect", "x": 0, "y": 0, "w": 1, "h": 0.5, "content": "View/Content"}],
         "children": [{"name": "Content"}]},
        {"name": "Grid", "components": [{"type": "RecycleGrid", "scrollRect": "View", "cellTemplate": "Cell",
                                          "rows": 5, "columns": 5, "cellWidth": 0.2, "cellHeight": 0.1}]},
        {"name": "Data", "components": [{"type": "DataComponent", "grid": "Grid"}]}]})");
    frames(2);
    // This scene is not loaded through open(), so the member has to be set here.
    grid = find<RecycleGrid>();
    EXPECT_EQ(find<DataComponent>()->GetCount(), 20);
    // Five rows of five columns hold 25 cells, so all 20 entries fit without scrolling.
    ASSERT_EQ(grid->visible().size(), 20u);
    for (const GridListItem& item : grid->visible()) {
        EXPECT_EQ(item.cell->children()[0]->getComponent<TextLabel>()->text,
                  std::to_string(item.index));
        if (item.index == 13) item.cell->getComponent<Button>()->activate();
    }
    EXPECT_EQ(count("log", {{"text", "index:13"}}), 1u);
}

}  // namespace
}  // namespace rd::testing
