// What the desktop draws of the world: vector artwork and flat shapes seen from the side, and
// the camera.
//
// The view is orthographic from the weapon's left side: a world point's forward coordinate (z)
// runs to the right of the screen and its up coordinate (y) to the top. Shapes are authored in
// their object's own axes, as (forward, up) pairs, so they move, turn and scale with it.
// Headless runs ignore all of this.
#pragma once

#include <string>
#include <vector>

#include "platform/framework.h"

namespace rd {

class Shape : public Component {
public:
    static constexpr std::string_view kClassName = "Shape";
    static void describe(ClassBuilder<Shape>& c);

    /// "rect" and "ellipse" fill `size` (forward, up) around the object's position; "polygon"
    /// fills `points`; "line" strokes `points`. "box" is a solid block of `size` along the
    /// object's three axes: under a perspective camera its faces that look at the eye are drawn,
    /// each lit by how it turns to the sky; elsewhere it is drawn as a rect.
    std::string kind = "rect";
    Vec3 color{0.5f, 0.5f, 0.5f};
    float alpha = 1.0f;
    Vec3 size{0.1f, 0.1f, 0.0f};
    std::vector<Vec3> points;  // (forward, up) in the object's axes
    int layer = 0;             // higher layers are drawn on top
};

/// A part of a vector drawing, drawn at its object's transform. The document is a file under the
/// content's art folder; the part is the id of one of its groups (empty: the whole document).
/// Artwork runs 100 document units per world unit, x to the forward side and y downward as
/// SVG has it; `origin` is the document point that sits at the object's position (and turns
/// with it), so a part that pivots (a hammer, a trigger) puts its object at the pivot.
class Sprite : public Component {
public:
    static constexpr std::string_view kClassName = "Sprite";
    static void describe(ClassBuilder<Sprite>& c);

    std::string art;
    std::string part;
    /// Other looks of the same thing, part ids separated by spaces ("star_b star_c"): each time
    /// the object is turned anew (a flash given its random roll) one of `part` and these is
    /// drawn, chosen by the turn, so repeated shots do not all look alike.
    std::string variants;
    Vec3 origin{};     // (x, y) in document units
    float alpha = 1.0f;
    bool additive = false;  // light (flashes, glows) adds to what lies below
    int layer = 0;          // shared with Shape: higher layers are drawn on top

    /// Set by an animation clip's "active" track: the artwork at and below a hidden object is
    /// not drawn. Drawing only, so the game's objects and its record are untouched.
    bool hidden = false;
};

class Camera : public Component {
public:
    static constexpr std::string_view kClassName = "Camera";
    static void describe(ClassBuilder<Camera>& c);

    /// Half the height of the view, in world units.
    float size = 1.0f;
    Vec3 background{0.08f, 0.09f, 0.1f};
    /// A weapon's screen: the corners of the weapon's silhouette at rest in the world (y up and
    /// z forward; x unused). Given, the view frames that box whole and large in any window
    /// shape instead of following `size` and the camera's position (engine/draw/scene_draw.h).
    Vec3 frameMin{};
    Vec3 frameMax{};
    /// On a framed screen: the target board downrange, drawn where the frame leaves room for it
    /// beside, above or below the weapon (never under it), with the box of its artwork about its
    /// origin in its own units; and the range behind, with its box, drawn to fill the picture.
    Transform* target = nullptr;
    Vec3 targetMin{};
    Vec3 targetMax{};
    Transform* backdrop = nullptr;
    Vec3 backdropMin{};
    Vec3 backdropMax{};

    bool frames() const { return frameMax.y > frameMin.y && frameMax.z > frameMin.z; }
};

}  // namespace rd
