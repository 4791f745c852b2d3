// Scroll views: a viewport whose content a finger (or the mouse) drags, with inertia after the
// finger lifts and elasticity past the ends.
//
// Coordinates are the UI's: parts of the screen, y from the top. A control on the content wholly
// outside the viewport is neither drawn nor hit (its rectangle is empty then, off the screen). The scroll view's own object
// is the reference of its local space; `content` is an object below it whose local position is
// the scroll offset. Every control below `content` is drawn and hit at its authored rectangle
// moved by how far the content has moved from where it was authored, so a scene is authored as
// the screen looks at rest.
//
// A drag begins when a touch that began on the viewport (on its free space or on a control on
// its content) has moved more than kDragThreshold along the axes the view scrolls; `onBeginDrag`
// is called then and `onEndDrag` when the finger lifts. A press on a control the drag began on
// is cancelled then (platform/ui.h): dragging a list from a tile opens nothing. Any press on the
// view, a tile's included, stops the content where it is. While dragging, the content follows the
// finger along the axes the view scrolls, at half the finger's movement beyond an end (the rubber
// band). Once released it keeps its speed, slowing by `decelerationRate` per second (inertia), and
// beyond an end it springs back within `elasticity` seconds. The view runs on real time: a
// weapon's slow motion never reaches a menu.
//
// Controls on the content are seen and hit only within the viewport (UiControl::clip): one
// across its edge shows the part inside (a row cut by the edge says the list goes on).
//
// Tiles: with `tileAspect` set, the controls on the content are tiles, laid out in their order
// in rows across the viewport for the screen's shape (Display::screenWidth/Height): as many
// columns as tiles of at least `tileWidth` fit (parts of the type scale's unit, as text is; at
// most one per tile), each tile `tileAspect` times as wide as it is tall in pixels, `tileGap`
// between them; the content's height follows. They are laid out again when the screen's shape
// changes.
//
// The mouse wheel over the viewport, and the arrow keys, move the content a step per notch
// (Input::scrollDelta), within the ends.
//
// Trace: "scroll" with `object`, `x`, `y` (the content's offset) each time the content comes to
// rest after moving, and "drag" with `object`, `op` (begin, end).
//
// Frame: the view reads this frame's touches and moves in its end-of-frame update, after every
// component's update (a component that moves the content there is followed), before drawing.
#pragma once

#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace rd {

class ScrollRect : public UiControl {
public:
    static constexpr std::string_view kClassName = "ScrollRect";
    static void describe(ClassBuilder<ScrollRect>& c);

    /// Movement (parts of the screen) that turns a press into a drag.
    static constexpr float kDragThreshold = 0.01f;

    // Authored.
    Transform* content = nullptr;
    bool horizontal = false;
    bool vertical = true;
    /// Size of the content (parts of the screen); the ends are where its edge meets the viewport's.
    float contentWidth = 0.0f;
    float contentHeight = 0.0f;
    bool inertia = true;
    /// Part of the speed kept after one second.
    float decelerationRate = 0.135f;
    /// Seconds the content takes to spring back within the ends.
    float elasticity = 0.1f;
    /// Tiles (see above): width over height in pixels, 0 for controls placed as authored.
    float tileAspect = 0.0f;
    float tileWidth = 0.5f;
    float tileGap = 0.02f;
    std::vector<CallBinding> onBeginDrag;
    std::vector<CallBinding> onEndDrag;

    /// The content's offset (its local position) and speed (parts of the screen per second).
    Vec3 offset() const;
    Vec3 velocity() const { return velocity_; }
    void setVelocity(Vec3 v) { velocity_ = v; }
    bool dragging() const { return dragging_; }
    /// The content's offset as authored: the top (left) end.
    Vec3 restOffset() const { return authoredOffset_; }
    /// Where the last press on the view began and where its finger was last (when it lifted).
    Vec3 pressPoint() const { return {startX_, startY_, 0.0f}; }
    Vec3 releasePoint() const { return {lastX_, lastY_, 0.0f}; }
    /// 0 at the top (left) end, 1 at the bottom (right) end; 0 when the content fits the view.
    Vec3 normalizedPosition() const;
    /// Moves the content by (dx, dy) at once, kept within the ends (the mouse wheel, arrow keys).
    void scrollBy(float dx, float dy);
    /// The width and height `c` was authored with, when it is a control on the content (one
    /// scrolled out of view reads 0 by 0 until it comes back); false for any other control.
    bool authoredSize(const UiControl& c, float& w, float& h) const;

    /// Lays the tiles out for the screen's shape now (nothing without `tileAspect`).
    void arrange();
    /// A touch lands on the viewport or on a control on it: it may become a drag.
    void pointerDown(const Touch& t) override;
    bool takesAsDrag(const Touch& t) const override;
    /// Takes the content's authored offset and the controls below it.
    void onCreate() override;
    void onLateUpdate() override;

private:
    struct Placed {
        UiControl* control;
        float x, y, w, h;  // authored rectangle
    };
    /// Offset limits along one axis: [min, max] (min ≤ max).
    void limits(float& minX, float& maxX, float& minY, float& maxY) const;
    void setOffset(Vec3 o);
    /// Whether (x, y) lies more than kDragThreshold from where the press began.
    bool pastThreshold(float x, float y) const;
    void place();

    std::vector<Placed> placed_;
    int arrangedFor_[2] = {0, 0};  // the screen size the tiles were laid out for
    Vec3 authoredOffset_{};
    Vec3 velocity_{};
    Vec3 pressOffset_{};
    float pressX_ = 0.0f, pressY_ = 0.0f;
    float startX_ = 0.0f, startY_ = 0.0f, lastX_ = 0.0f, lastY_ = 0.0f;
    int finger_ = -1;
    bool dragging_ = false;
    bool moving_ = false;  // moved since it last came to rest
    Vec3 lastOffset_{};
};

}  // namespace rd
