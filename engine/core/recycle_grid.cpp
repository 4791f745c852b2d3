/*
 * Shows a long list of entries in a scrolling grid with only enough cells for the lines in view.
 * Each late update first advances any glide, then lays out: cells whose entries left the view go
 * to a spare list, newly visible entries take a spare or a new copy of the template, and the
 * controls are placed for the current scroll. items_ and cells_ run in parallel, so an entry and
 * its cell share an index and must be added and erased together. Distance scrolled is the rest
 * offset minus the current offset, so it grows as the offset falls.
 */
#include "platform/recycle_grid.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace rd {

namespace {
constexpr float kLineSlack = 1e-4f;  // in cells
}  // namespace

// The lower limits matter because the layout divides by the cell size and by the number of cells
// per line.
void RecycleGrid::describe(ClassBuilder<RecycleGrid>& c) {
    c.field("scrollRect", &RecycleGrid::scrollRect)
        .field("cellTemplate", &RecycleGrid::cellTemplate)
        .field("rows", &RecycleGrid::rows, FieldRange::count(1).atMost(RecycleGrid::kMaxLines))
        .field("columns", &RecycleGrid::columns, FieldRange::count(1).atMost(RecycleGrid::kMaxLines))
        .field("cellWidth", &RecycleGrid::cellWidth, FieldRange::above(0.0))
        .field("cellHeight", &RecycleGrid::cellHeight, FieldRange::above(0.0))
        .field("dataSource", &RecycleGrid::dataSource);
}

void RecycleGrid::onCreate() {
    // A source already given through setDataSource wins over the field. A component that is not a
    // GridDataSource casts to null.
    if (!source_) source_ = dynamic_cast<GridDataSource*>(dataSource);
}

void RecycleGrid::setDataSource(GridDataSource* source) {
    source_ = source;
    layOut();
}

void RecycleGrid::setCallbacks(Visible onVisible, Hidden onHidden) {
    onVisible_ = std::move(onVisible);
    onHidden_ = std::move(onHidden);
}

float RecycleGrid::offsetAt(int line) const {
    if (!scrollRect) return 0.0f;
    const float rest = along(scrollRect->restOffset());
    // Rounds up, so a part-filled line counts: 7 entries at 3 per line make 3 lines.
    const int lines = (count() + perLine() - 1) / perLine();
    const float extent =
        static_cast<float>(lines) * cellSize() - (isVertical() ? scrollRect->h : scrollRect->w);
    return std::clamp(rest - static_cast<float>(line) * cellSize(), rest - std::max(0.0f, extent),
                      rest);
}

int RecycleGrid::currentIndex() const {
    if (!scrollRect) return 0;
    const float scrolled = along(scrollRect->restOffset()) - along(scrollRect->offset());
    const int line = std::max(0, static_cast<int>(std::floor(scrolled / cellSize() + kLineSlack)));
    return line * perLine();
}

void RecycleGrid::scrollToIndex(int index, bool onlyIfNotVisible) {
    if (!scrollRect || !scrollRect->content || index < 0 || index >= count()) return;
    const int line = index / perLine();
    const float scrolled = along(scrollRect->restOffset()) - along(scrollRect->offset());
    const float start = static_cast<float>(line) * cellSize();
    const float view = isVertical() ? scrollRect->h : scrollRect->w;
    // Skips the glide only when the whole line is in view; a partly cut line still scrolls.
    if (onlyIfNotVisible && start >= scrolled - 1e-5f &&
        start + cellSize() <= scrolled + view + 1e-5f)
        return;
    gliding_ = true;
    glideFrom_ = along(scrollRect->offset());
    glideTo_ = offsetAt(line);
    glideTime_ = 0.0f;
    scrollRect->setVelocity({});
}

void RecycleGrid::snapBack() {
    // Goes to the start of the first line in view, so 2.4 lines scrolled glides back to 2.
    scrollToIndex(std::max(0, currentIndex()));
}

void RecycleGrid::snapForward() {
    if (count() == 0) return;
    // Moves on by one page of rows times columns, held to the last entry: from index 6 with 3 rows
    // and 2 columns, 12 becomes 9 in a list of 10.
    scrollToIndex(std::min(currentIndex() + std::max(1, rows) * std::max(1, columns), count() - 1));
}

void RecycleGrid::snapAfterDrag(bool swipeLeft, bool swipeUp) {
    if (isVertical() ? swipeUp : swipeLeft)
        snapBack();
    else
        snapForward();
}

RecycleGrid::Cell RecycleGrid::takeCell() {
    if (!spare_.empty()) {
        Cell c = std::move(spare_.back());
        spare_.pop_back();
        c.object->setActive(true);
        return c;
    }
    Cell c;
    // On the scroll view's content, so a press on a cell can still become a drag of the grid.
    GameObject* content = scrollRect->content ? &scrollRect->content->gameObject() : nullptr;
    c.object = engine().instantiate(*cellTemplate, transform().position(), Quat{}, content);
    if (!c.object) return c;  // refused: the cell copies itself without end
    // Keeps each control's position as built, inactive ones included. layOut adds the cell's
    // offset to these, so repeated layouts do not pile up.
    for (UiControl* u : c.object->getComponentsInChildren<UiControl>(true))
        c.controls.push_back({u, u->x, u->y});
    return c;
}

void RecycleGrid::layOut() {
    if (!scrollRect || !cellTemplate) return;
    const int n = count();
    const int lines = (n + perLine() - 1) / perLine();
    if (isVertical())
        scrollRect->contentHeight = static_cast<float>(lines) * cellHeight;
    else
        scrollRect->contentWidth = static_cast<float>(lines) * cellWidth;

    const Vec3 moved = scrollRect->offset() - scrollRect->restOffset();
    const float scrolled = -along(moved);
    const float view = isVertical() ? scrollRect->h : scrollRect->w;
    // A line counts in view only by more than a ten-thousandth of a cell: float rounding at an
    // exact line boundary must not bring in one more line.
    const int firstLine =
        std::max(0, static_cast<int>(std::floor(scrolled / cellSize() + kLineSlack)));
    const int lastLine = static_cast<int>(std::floor((scrolled + view) / cellSize() - kLineSlack));
    const int first = firstLine * perLine();
    // With no entries this is -1, so every cell is put away and the fill loop does not run.
    const int last = std::min(n - 1, (lastLine + 1) * perLine() - 1);

    // Cells whose entries left the view wait for reuse.
    for (std::size_t i = items_.size(); i-- > 0;) {
        if (items_[i].index >= first && items_[i].index <= last && items_[i].index < n) continue;
        // Called while the cell is still active and before its item is erased. Running backwards
        // keeps the indices yet to be visited valid through the erasures.
        if (onHidden_) onHidden_(items_[i]);
        cells_[i].object->setActive(false);
        spare_.push_back(std::move(cells_[i]));
        items_.erase(items_.begin() + static_cast<long>(i));
        cells_.erase(cells_.begin() + static_cast<long>(i));
    }
    for (int index = first; index <= last; ++index) {
        if (std::any_of(items_.begin(), items_.end(),
                        [&](const GridListItem& it) { return it.index == index; }))
            continue;
        Cell cell = takeCell();
        if (!cell.object) break;
        GridListItem item{index, source_->GetData(index), cell.object};
        // Listed before the callbacks run; they receive the local copy, which stays put if items_
        // grows.
        items_.push_back(item);
        cells_.push_back(std::move(cell));
        const auto done = [] {};
        for (const auto& comp : item.cell->components())
            if (auto* g = dynamic_cast<GridCell*>(comp.get())) g->OnRecycle(item, done);
        if (onVisible_) onVisible_(item, done);
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const int line = items_[i].index / perLine(), across = items_[i].index % perLine();
        const float cx =
            scrollRect->x + moved.x + static_cast<float>(isVertical() ? across : line) * cellWidth;
        const float cy =
            scrollRect->y + moved.y + static_cast<float>(isVertical() ? line : across) * cellHeight;
        for (const Placed& p : cells_[i].controls) {
            p.control->x = p.x + cx;
            p.control->y = p.y + cy;
        }
    }
}

void RecycleGrid::onLateUpdate() {
    if (gliding_ && scrollRect && scrollRect->content) {
        // Unscaled time lets a glide finish even while game time is slowed or stopped.
        glideTime_ += time().unscaledDeltaTime();
        const float t = std::clamp(glideTime_ / kScrollSeconds, 0.0f, 1.0f);
        // Starts fast and slows to a stop: halfway through the time, three quarters of the
        // distance is covered.
        const float eased = 1.0f - (1.0f - t) * (1.0f - t);
        Vec3 o = scrollRect->offset();
        (isVertical() ? o.y : o.x) = glideFrom_ + (glideTo_ - glideFrom_) * eased;
        scrollRect->content->setLocalPosition(o);
        scrollRect->setVelocity({});
        if (t >= 1.0f) gliding_ = false;
    }
    // Runs after the glide step, so the cells are placed for this frame's offset.
    layOut();
}

void RecycleGrid::onDestroy() {
    // The cells go with the scene; nothing here may call into them any more.
    items_.clear();
    cells_.clear();
    spare_.clear();
}

}  // namespace rd
