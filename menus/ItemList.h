// The grid form of the hub, the game's pieces around the recycling grid:
//   ItemDefinition  one entry: its picture and its caption (an object of the list's);
//   ItemList        the authored entries in order, the grid's data source; entry i opens the
//                   scene of build index i + 2;
//   ItemTemplate    the component of the grid's cell: shows its entry and, tapped, remembers
//                   the entry under "ScrollPos" and opens its weapon at once;
//   ScrollRectEvents turns drags and the scroll wheel on the grid's view into page snapping;
//   DataComponent   a simpler data source: the numbers 0 to listItemCount - 1.
#pragma once

#include <string>
#include <vector>

#include "platform/framework.h"
#include "platform/recycle_grid.h"
#include "platform/scroll.h"
#include "platform/ui.h"

namespace rd {

class ItemDefinition : public Component {
public:
    static constexpr std::string_view kClassName = "ItemDefinition";
    static void describe(ClassBuilder<ItemDefinition>& c);

    std::string icon;
    std::string text;
};

class ItemList : public Component, public GridDataSource {
public:
    static constexpr std::string_view kClassName = "ItemList";
    static void describe(ClassBuilder<ItemList>& c);

    std::vector<ItemDefinition*> list;

    int GetCount() const override { return static_cast<int>(list.size()); }
    GridEntry GetData(int index) const override;
};

/// A tap on a cell that never showed an entry with data does nothing.
class ItemTemplate : public Component, public GridCell {
public:
    static constexpr std::string_view kClassName = "ItemTemplate";
    static void describe(ClassBuilder<ItemTemplate>& c);

    /// Binds the cell's own button to OnClick.
    void onCreate() override;
    void OnRecycle(const GridListItem& item, const std::function<void()>& complete) override;
    void OnClick();

    /// The entry last shown with data (index -1 before any).
    const GridListItem& item() const { return _item; }

private:
    TextLabel* _text = nullptr;
    TextLabel* _richTxt = nullptr;
    Image* _image = nullptr;
    GridListItem _item;
};

/// The drag's direction flags work in the game's usual sense, y upwards: a finger moving up the
/// screen is not a swipe "up" towards the start, so the grid goes forward.
class ScrollRectEvents : public Component {
public:
    static constexpr std::string_view kClassName = "ScrollRectEvents";
    static void describe(ClassBuilder<ScrollRectEvents>& c);

    RecycleGrid* RecycleGridLayout() const { return _recycleGridLayout; }
    void RecycleGridLayout(RecycleGrid* g) { _recycleGridLayout = g; }
    rd::ScrollRect* ScrollRect() const { return _scrollRect; }
    void ScrollRect(rd::ScrollRect* s) { _scrollRect = s; }

    void OnBeginDrag();
    void OnEndDrag();
    /// The scroll wheel or a scroll gesture, (dx, dy) as the wheel reports it (dy > 0: away).
    void OnScroll(float dx, float dy);
    /// Hands the frame's wheel movement (Input::scrollDelta) to OnScroll.
    void onUpdate() override;
    void EnableSnap() { setEnabled(true); }
    void DisableSnap() { setEnabled(false); }
    void onLateUpdate() override;

    bool swipeLeft() const { return _swipeLeft; }
    bool swipeUp() const { return _swipeUp; }
    bool settling() const { return _scrollChanged; }

private:
    bool atEnd(bool vertical) const;

    RecycleGrid* _recycleGridLayout = nullptr;
    rd::ScrollRect* _scrollRect = nullptr;
    bool _swipeLeft = false;
    bool _swipeUp = false;
    bool _isDragging = false;
    bool _scrollChanged = false;
};

class DataComponent : public Component, public GridDataSource {
public:
    static constexpr std::string_view kClassName = "DataComponent";
    static void describe(ClassBuilder<DataComponent>& c);

    RecycleGrid* grid = nullptr;
    int listItemCount = 20;

    void onCreate() override;
    void onStart() override;
    int GetCount() const override { return static_cast<int>(list.size()); }
    GridEntry GetData(int index) const override;
    void LogIndex(int index);

private:
    std::vector<int> list;
};

}  // namespace rd
