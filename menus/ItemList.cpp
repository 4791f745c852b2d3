/*
 * Feeds a recycling grid with entries, fills its cells and turns drags and wheel movement into
 * snapping. The grid asks a data source for GetCount and GetData, and a cell receives the entry
 * through OnRecycle and keeps it for a later tap. In ScrollRectEvents a drag's end only records a
 * direction and raises _scrollChanged; onLateUpdate does the snap once the view has slowed down.
 */
#include "menus/ItemList.h"

#include <cmath>
#include <limits>

#include "common/haptic_kinds.h"
#include "common/settings_keys.h"
#include "platform/app.h"
#include "platform/haptics.h"
#include "platform/input.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/time.h"

namespace rd {

void ItemDefinition::describe(ClassBuilder<ItemDefinition>& c) {
    c.field("icon", &ItemDefinition::icon).field("text", &ItemDefinition::text);
}

void ItemList::describe(ClassBuilder<ItemList>& c) {
    c.field("list", &ItemList::list);
}

// An index out of range and an empty slot in list both give an empty entry instead of an error.
GridEntry ItemList::GetData(int index) const {
    if (index < 0 || index >= GetCount() || !list[static_cast<std::size_t>(index)]) return {};
    const ItemDefinition& d = *list[static_cast<std::size_t>(index)];
    return {true, d.text, d.icon};
}

void ItemTemplate::describe(ClassBuilder<ItemTemplate>& c) {
    c.field("_text", &ItemTemplate::_text)
        .field("_richTxt", &ItemTemplate::_richTxt)
        .field("_image", &ItemTemplate::_image)
        .method("OnClick", &ItemTemplate::OnClick);
}

void ItemTemplate::onCreate() {
    // The assignment replaces the button's handlers. The name has to match the one registered in
    // describe.
    if (auto* b = gameObject().getComponentInChildren<Button>(true))
        b->onClick = {{this, "OnClick", {}}};
}

// An entry without data leaves _item and the visible content as they were. complete is called
// either way, so the grid hears back for every cell.
void ItemTemplate::OnRecycle(const GridListItem& item, const std::function<void()>& complete) {
    if (item.data.hasData) {
        _item = item;
        if (_text) _text->setText(item.data.text);
        if (_richTxt) _richTxt->setText(item.data.text);
        if (_image) _image->sprite = item.data.icon;
    }
    complete();
}

// Index -1 means that no entry has been shown yet. The position is stored before the scene is
// opened: entry 4 stores 4 and loads build index 6.
void ItemTemplate::OnClick() {
    if (_item.index < 0) return;
    haptics().pulse(pulses::kNavigation);
    log().info("index:" + std::to_string(_item.index) + " text:" + _item.data.text);
    settings().setInt(keys::kScrollPos, _item.index);
    scenes().load(_item.index + 2);
}

void ScrollRectEvents::describe(ClassBuilder<ScrollRectEvents>& c) {
    c.field("_recycleGridLayout", &ScrollRectEvents::_recycleGridLayout)
        .field("_scrollRect", &ScrollRectEvents::_scrollRect)
        .method("OnBeginDrag", &ScrollRectEvents::OnBeginDrag)
        .method("OnEndDrag", &ScrollRectEvents::OnEndDrag)
        .method("EnableSnap", &ScrollRectEvents::EnableSnap)
        .method("DisableSnap", &ScrollRectEvents::DisableSnap);
}

void ScrollRectEvents::OnBeginDrag() {
    if (!enabled()) return;
    _isDragging = true;
}

void ScrollRectEvents::OnEndDrag() {
    if (!enabled() || !_scrollRect) return;
    const Vec3 from = _scrollRect->pressPoint(), to = _scrollRect->releasePoint();
    // A finger going from y 500 to y 200 gives v.y = 300, which becomes 1 after scaling, so
    // _swipeUp is false. A drag of almost no length is set to zero rather than divided by its
    // length, and then both flags come out true.
    Vec3 v{to.x - from.x, from.y - to.y, 0.0f};  // y upwards
    const float len = std::hypot(v.x, v.y);
    v = len < 0.00001f ? Vec3{} : v * (1.0f / len);
    _swipeLeft = v.x >= 0.0f;
    _swipeUp = v.y <= 0.0f;
    _isDragging = false;
    _scrollChanged = true;
}

namespace {
// The tolerance scales with the larger value: next to 1, a gap below about a millionth counts as
// equal. The tiny fixed minimum matters only when both values are practically 0.
bool approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)),
                                       std::numeric_limits<float>::denorm_min() * 8.0f);
}
// Positions beyond 0 and 1 count as the end too, which covers content pulled past its edge.
bool endOfAxis(float n) {
    return n <= 0.0f || n >= 1.0f || approximately(n, 0.0f) || approximately(n, 1.0f);
}
}  // namespace

// Reads _scrollRect without a test; OnScroll and onLateUpdate check it before calling.
bool ScrollRectEvents::atEnd(bool vertical) const {
    const Vec3 n = _scrollRect->normalizedPosition();
    return endOfAxis(vertical ? n.y : n.x);
}

void ScrollRectEvents::OnScroll(float dx, float dy) {
    if (!enabled() || !_recycleGridLayout || !_scrollRect) return;
    if (_recycleGridLayout->isVertical() && !atEnd(true)) {
        if (dy > 0.0f) _recycleGridLayout->snapBack();
        if (dy < 0.0f) _recycleGridLayout->snapForward();
    }
    // A horizontal grid also listens to the vertical wheel, with dy > 0 going forward, whereas in
    // a vertical grid dy > 0 goes back.
    if (!_recycleGridLayout->isVertical() && !atEnd(false)) {
        if (dx > 0.0f || dy < 0.0f) _recycleGridLayout->snapBack();
        if (dx < 0.0f || dy > 0.0f) _recycleGridLayout->snapForward();
    }
}

void ScrollRectEvents::onUpdate() {
    const Vec3 d = input().scrollDelta();
    if (d.x != 0.0f || d.y != 0.0f) OnScroll(d.x, d.y);
}

// Waits over as many frames as needed: for the finger to lift, for automatic scrolling to finish
// and for the speed to drop. Clearing _scrollChanged after the snap makes each drag snap once. At
// either end of the view there is no snap and the flag stays set.
void ScrollRectEvents::onLateUpdate() {
    if (_isDragging || !_scrollChanged || !_recycleGridLayout || !_scrollRect) return;
    if (_recycleGridLayout->isAutoScrolling()) return;
    const bool vertical = _recycleGridLayout->isVertical();
    const Vec3 v = _scrollRect->velocity();
    // The cell size's screen parts stand for the original's units: size × 1000 / 100.
    const float threshold =
        v.x * v.x + v.y * v.y < 1e-10f ? 0.0f : _recycleGridLayout->cellSize() * 1000.0f / 100.0f;
    const float speed = vertical ? v.y : v.x;
    if (std::fabs(speed) <= threshold && !atEnd(vertical)) {
        _recycleGridLayout->snapAfterDrag(_swipeLeft, _swipeUp);
        _scrollChanged = false;
    }
}

void DataComponent::describe(ClassBuilder<DataComponent>& c) {
    c.field("grid", &DataComponent::grid)
        .field("listItemCount", &DataComponent::listItemCount, FieldRange::count())
        .method("LogIndex", &DataComponent::LogIndex);
}

void DataComponent::onCreate() {
    time().setTargetFrameRate(60);
}

// The callbacks are set and the numbers filled in before the grid receives its data source, so
// GetCount already returns the full count when the grid first asks.
void DataComponent::onStart() {
    if (!grid) return;
    grid->setCallbacks(
        [this](const GridListItem& item, const std::function<void()>& complete) {
            GameObject* textObject = nullptr;
            // If several children are called "text", the last one is used.
            for (GameObject* child : item.cell->children())
                if (child->name() == "text") textObject = child;
            TextLabel* label = textObject ? textObject->getComponent<TextLabel>() : nullptr;
            // Bound anew on each call because a cell is reused for other entries, and the handler
            // carries the index it was given.
            if (auto* b = item.cell->getComponentInChildren<Button>(true))
                b->onClick = {{this, "LogIndex", item.index}};
            if (item.data.hasData && label) label->setText(item.data.text);
            complete();
        },
        [](const GridListItem&) {});
    for (int i = 0; i < listItemCount; ++i) list.push_back(i);
    grid->setDataSource(this);
}

GridEntry DataComponent::GetData(int index) const {
    if (index < 0 || index >= GetCount()) return {};
    return {true, std::to_string(list[static_cast<std::size_t>(index)]), ""};
}

void DataComponent::LogIndex(int index) {
    log().info("index:" + std::to_string(index));
}

}  // namespace rd
