// The recycling grid: entries laid out in lines of cells inside a scroll view, with scene
// objects only for the entries in view. A cell that scrolls out of view is handed the next
// entry that scrolls in ("recycled"), so a long list costs as many objects as fit on screen.
//
// The grid scrolls along one axis, its scroll view's: lines of `columns` entries downwards for a
// vertical view, columns of `rows` entries rightwards for a horizontal one. Cells are copies of
// `cellTemplate`, made below the scroll view's content (so a drag can begin on a cell); each
// control of a copy keeps its authored rectangle relative to the cell's corner. A page is
// rows × columns entries.
//
// Each frame (its end-of-frame update) the grid looks at the scroll offset, hides the cells
// whose entries left the view (the hidden callback, then the cell waits, inactive, for reuse)
// and gives each entry that came into view a cell: the cell's GridCell component, if it has
// one, gets OnRecycle(item, complete), then the visible callback (item, complete). A scroll to
// an entry glides there over kScrollSeconds of real time; while it does, the grid is
// auto-scrolling.
//
// The data source is asked for the count whenever the grid lays out, and for an entry's data
// each time it comes into view.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework.h"
#include "platform/scroll.h"

namespace rd {

class UiControl;

/// The data object of one entry, handed to the cells.
struct GridEntry {
    bool hasData = false;
    std::string text;
    std::string icon;  // picture name
};

/// A cell showing an entry: its index, its data and the cell's object.
struct GridListItem {
    int index = -1;
    GridEntry data;
    GameObject* cell = nullptr;
};

class GridDataSource {
public:
    virtual ~GridDataSource() = default;
    virtual int GetCount() const = 0;
    virtual GridEntry GetData(int index) const = 0;
};

/// Implemented by a component on the cell template.
class GridCell {
public:
    virtual ~GridCell() = default;
    virtual void OnRecycle(const GridListItem& item, const std::function<void()>& complete) = 0;
};

class RecycleGrid : public Component {
public:
    static constexpr std::string_view kClassName = "RecycleGrid";
    static void describe(ClassBuilder<RecycleGrid>& c);

    static constexpr float kScrollSeconds = 0.25f;
    /// The most rows and columns a page may have.
    static constexpr int kMaxLines = 100;

    // Authored.
    ScrollRect* scrollRect = nullptr;
    Template* cellTemplate = nullptr;
    int rows = 2;
    int columns = 2;
    /// Cell size, parts of the screen.
    float cellWidth = 0.4f;
    float cellHeight = 0.2f;
    /// An authored data source (a component that is one); setDataSource() replaces it.
    Component* dataSource = nullptr;

    using Visible = std::function<void(const GridListItem&, const std::function<void()>&)>;
    using Hidden = std::function<void(const GridListItem&)>;
    void setDataSource(GridDataSource* source);
    void setCallbacks(Visible onVisible, Hidden onHidden);

    bool isVertical() const { return !scrollRect || !scrollRect->horizontal; }
    bool isAutoScrolling() const { return gliding_; }
    /// Cell size along the scroll axis.
    float cellSize() const { return isVertical() ? cellHeight : cellWidth; }
    /// Scrolls so that entry `index`'s line comes first in view (within the ends); with
    /// `onlyIfNotVisible`, nothing happens when the whole entry is in view already. An index
    /// outside the entries is ignored.
    void scrollToIndex(int index, bool onlyIfNotVisible = false);
    /// The first entry of the first line in view.
    int currentIndex() const;
    /// Scroll to the current entry, not below 0.
    void snapBack();
    /// Scroll one page further, at most to the last entry.
    void snapForward();
    /// After a drag: back when the drag went towards the start (up on a vertical grid, left on
    /// a horizontal one, by the flags), else forward.
    void snapAfterDrag(bool swipeLeft, bool swipeUp);

    /// The entries in view with their cells, in no particular order.
    const std::vector<GridListItem>& visible() const { return items_; }

    void onCreate() override;
    void onLateUpdate() override;
    void onDestroy() override;

private:
    struct Placed {
        UiControl* control;
        float x, y;
    };
    struct Cell {
        GameObject* object = nullptr;
        std::vector<Placed> controls;
    };
    int count() const { return source_ ? source_->GetCount() : 0; }
    int perLine() const { return std::max(1, isVertical() ? columns : rows); }
    float along(Vec3 v) const { return isVertical() ? v.y : v.x; }
    float offsetAt(int line) const;
    void layOut();
    Cell takeCell();

    GridDataSource* source_ = nullptr;
    Visible onVisible_;
    Hidden onHidden_;
    std::vector<GridListItem> items_;
    std::vector<Cell> cells_;  // parallel to items_
    std::vector<Cell> spare_;
    bool gliding_ = false;
    float glideFrom_ = 0.0f, glideTo_ = 0.0f, glideTime_ = 0.0f;
};

}  // namespace rd
