// What the comfort options change in the picture (never in the game: a headless run's trace is
// the same with them on or off). Kept from picture to picture by the scene walk
// (engine/draw/scene_draw.h), which hands it what it would draw and gets the commands to draw instead.
//
//   reduced flashing  no full-screen change of brightness above kFlashStep, and no region that
//                     flashes more than about three times a second: muzzle flashes are dimmed
//                     and merged into a glow that rises and falls slowly under sustained fire,
//                     light particles (flame, sparks) are dimmed and eased into the picture on
//                     a layer of their own, and a screen fade in a light colour (the
//                     nuke's white flash) becomes a slow fade of at most kFadeCap. A shaking
//                     horizon flickers as much, so the nuke's camera is held still as well.
//   no camera shake   the picture's shake when a haptic pulse has no gamepad to play on, and a
//                     shake tween on the perspective camera (the nuke), are left out of the
//                     picture. A gamepad still rumbles.
//
// The easing of the world and of the light is done by the front end on off-screen layers
// (DrawOp::LayerBegin ... LayerComposite); how much a layer moves a frame is decided here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/draw/draw_list.h"
#include "platform/math.h"

namespace rd {

class PerspectiveCamera;

/// The largest brightness step of a whole picture, or of one region of it, from one frame to the
/// next with reduced flashing (a tenth of full brightness: the general flash threshold).
inline constexpr float kFlashStep = 0.10f;
/// The most a light screen fade covers the picture with reduced flashing.
inline constexpr float kFadeCap = 0.08f;

class ComfortEffects {
public:
    bool reducedFlashing = false;
    bool noShake = false;

    /// Before each picture, at `realSeconds`: the glow and the fades move on.
    void beginPicture(double realSeconds, float pixelsPerUnit, const void* scene);

    // --- flashes (additive sprites) -------------------------------------------------------
    /// With reduced flashing the walk hands each flash it would draw (`part`, a Part command of
    /// `list`; the game shows it at `alpha`) to this instead: the first flashes of a burst are
    /// held, and drawn by drawFlashes() for as long as the glow lasts, so shots do not blink one
    /// by one.
    void flash(const DrawList& list, const DrawCommand& part, float alpha);
    /// Adds the held flashes at the glow's opacity.
    void drawFlashes(DrawList& list) const;
    /// Light particles (flame, sparks): the factor their opacity is drawn with.
    float lightFactor() const { return reducedFlashing ? 0.45f : 1.0f; }
    /// With reduced flashing light particles go into a layer of their own, eased into the
    /// picture like the world in perspective: true when what follows goes there (then endLight()
    /// after them).
    bool beginLight(DrawList& list);
    void endLight(DrawList& list);
    /// Adds the eased light layer to the picture (after the world, before the controls).
    void drawLight(DrawList& list);

    // --- screen fades ---------------------------------------------------------------------
    /// Adds the fades of this picture: `fades` as (colour, opacity) the game shows now.
    void drawFades(DrawList& list, const std::vector<std::pair<Vec3, float>>& fades);

    // --- the world in perspective ---------------------------------------------------------
    /// With reduced flashing, the world seen in perspective (the nuke's blast: a dome, a
    /// fireball, debris that appear at once) is drawn on a layer, then eased into the picture,
    /// no pixel moving by more than kFlashStep a frame. Call before the world is drawn; true
    /// when it goes to the layer (then endWorld() after it).
    bool beginWorld(DrawList& list, bool perspective);
    void endWorld(DrawList& list);

    // --- the camera -----------------------------------------------------------------------
    /// Where the perspective camera is drawn from: with no camera shake or reduced flashing,
    /// its place at rest while a shake plays on it.
    void cameraPose(const PerspectiveCamera& camera, Vec3& position, Quat& rotation);

private:
    /// How far a layer moves towards this picture: the whole way when it has nothing yet.
    std::uint8_t easing(bool fresh) const;

    double lastSeconds_ = -1.0;
    float dt_ = 0.0f;
    float pixelsPerUnit_ = 0.0f;
    float glow_ = 0.0f;      // the opacity the held flashes are drawn with now
    float wanted_ = 0.0f;    // the brightest flash the game showed in the last picture
    float holdLeft_ = 0.0f;  // seconds the glow keeps rising after the last flash
    struct Held {
        std::string document;
        std::string part;
        DrawCommand command;
    };
    static constexpr std::size_t kMaxHeld = 4;
    Held held_[kMaxHeld];
    std::size_t heldCount_ = 0;
    const void* scene_ = nullptr;  // held flashes belong to the art of one scene and scale
    Vec3 fadeColor_{};
    float fadeShown_ = 0.0f;  // the drawn opacity of the slow fade
    bool lightMade_ = false;  // the front end has a light layer (one was begun)
    int lightW_ = 0, lightH_ = 0;
    bool lightDrawn_ = false;  // the light layer was cleared for this picture
    bool lightFresh_ = true;
    int worldW_ = 0, worldH_ = 0;
    bool steadyFresh_ = true;  // nothing shown yet: the first picture goes in whole
    bool haveRest_ = false;
    Vec3 restPosition_{};
    Quat restRotation_{};
};

}  // namespace rd
