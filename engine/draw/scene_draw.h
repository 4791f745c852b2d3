// The walk of the engine's scenes into one draw list a frame (engine/draw/draw_list.h), for every front
// end to execute: the world from the side (artwork, shapes, particles, pooled shells, muzzle
// flashes) or, under a perspective camera, projected and sorted far to near (the nuke's
// screen), then the controls with their labels, the seven-segment read-outs, the banner, the
// screen fades, the frame stats and notices, and the interstitial's card. What is visible, the
// order, the layout, the labels' sizes, the comfort options' effects and the picture's shake
// are all decided here; the one thing asked of the front end is how big a text comes out in
// its font (TextMeasure). Artwork is named, placed and turned here; how far a drawing's ink
// reaches is the rasteriser's, so a menu button's picture is a box to fit it in (kFitted).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/draw/comfort_effects.h"
#include "engine/draw/draw_list.h"
#include "platform/math.h"

namespace rd {

class Engine;
class Component;
class ParticleSystem;
class ScreenFade;
class PerspectiveCamera;
class ScrollRect;
class SegmentDisplay;
class Shape;
class Sprite;
class UiControl;

/// Font metrics of the front end, for DejaVu Sans Bold at a whole pixel height: the desktop's
/// SDL_ttf, the browser's canvas measureText on the same font file (the width, and the font's
/// bounding box ascent plus descent for the height). The walk asks only when a layout changes
/// (labels), or for the one line of frame stats it shows.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    /// How many pixels wide `text` comes out at `pixelHeight`; negative when it cannot be
    /// measured (no font): the text is then left at its size.
    virtual float width(std::string_view text, int pixelHeight) = 0;
    /// How tall a line of `text` comes out at `pixelHeight`; 0 or less when unknown.
    virtual float lineHeight(std::string_view text, int pixelHeight) = 0;
};

/// A box in fractions of the output (left, top, width, height).
struct ScreenBox {
    float x, y, w, h;
};
/// The interstitial's card, and its close box.
inline constexpr ScreenBox kAdCard{0.08f, 0.12f, 0.84f, 0.72f};
inline constexpr ScreenBox kAdCloseBox{0.80f, 0.13f, 0.11f, 0.06f};

class SceneDraw {
public:
    SceneDraw(Engine& engine, TextMeasure& measure);
    SceneDraw(const SceneDraw&) = delete;
    SceneDraw& operator=(const SceneDraw&) = delete;

    /// The picture of the game now, `width` x `height` pixels.
    const DrawList& build(int width, int height);
    const DrawList& list() const { return list_; }

    /// What the comfort options change in the picture.
    ComfortEffects comfort;
    /// Whether the interstitial's card is drawn over the game while the ad network shows one
    /// (a window's picture: yes; the headless pictures leave it out).
    bool drawsAdCard = false;

    /// Shakes the picture for `seconds` (haptics without a gamepad).
    void kick(float strength, float seconds);
    /// Shows a line of text over the picture for `seconds` of real time.
    void notice(std::string_view text, float seconds);
    /// The frame-rate read-out in the top corner: shown or not, the frame time to show, and
    /// what paces the frames.
    void setFrameStats(bool shown, double frameSeconds, std::string_view pacing);

    /// The part a sprite shows now: its part or one of its variants, picked by how its object
    /// is turned in the world.
    static std::string_view variantOf(const Sprite& s);

private:
    // Labels of one role on a screen share one size: the largest at which every one of them fits
    // its control. A role is a kind of label (a button's name, the name under a weapon's
    // picture, a toggle's, a text) at one authored size.
    struct Label {
        const std::string* text = nullptr;  // null: the control has none
        TextRole role = TextRole::Text;
        int height = 0;         // pixels, as authored (the control without its own scale)
        float maxWidth = 0.0f;  // the pixels it must fit in, likewise
    };
    struct RoleSize {
        TextRole role;
        int authored;
        int shared;
    };
    // Each item keeps its place in the walk, so that sorting by layer (or depth) keeps the
    // walk's order within one: std::stable_sort would want a buffer of its own every picture.
    struct Item {
        int layer;
        std::size_t order;
        const Shape* shape;
        const Sprite* sprite;
        const ParticleSystem* system;
    };
    struct DepthItem {
        float depth;
        int layer;
        std::size_t order;
        const Shape* shape;
        const ParticleSystem* system;
        std::size_t particle;
        Vec3 shift;  // from the last fixed step's pose to where an interpolated body is drawn
    };

    // What a component is to the walk, found once per class: a dynamic_cast per kind for every
    // component of every object would be half the walk's time.
    enum class Kind : std::uint8_t {
        Other,
        Sprite,
        Shape,
        Particles,
        Control,
        Scroll,
        Display,
        Fade
    };
    struct KindOf {
        const std::type_info* type;
        Kind kind;
    };
    Kind kindOf(const Component& c);

    /// What the scenes hold to draw, in their order.
    void collect();
    void drawWorld();
    bool drawPerspectiveWorld(PerspectiveCamera& camera);
    void drawSprite(const Sprite& s);
    void drawShape(const Shape& s);
    void drawParticles(const ParticleSystem& p);
    void drawUi();
    void drawSegments(const SegmentDisplay& d);
    void drawFades();
    void drawOverlays();
    void drawAdCard();
    void picture(const std::string& document, float x, float y, float w, float h);
    void text(std::string_view s, float cx, float cy, float height, Rgba color, TextRole role,
              float maxWidth = 0.0f);
    Label labelOf(const UiControl& c) const;
    /// Fits the labels of controls_ from `firstShown` on, when they differ from the last fitting.
    void fitLabels(std::size_t firstShown);
    /// The pixel height `label` is drawn at (before its control's own scale).
    int labelHeight(const Label& label) const;
    DrawPoint project(Vec3 world) const;

    Engine& engine_;
    TextMeasure& measure_;
    DrawList list_;
    int width_ = 0;
    int height_ = 0;
    Vec3 camera_{};
    float pixelsPerUnit_ = 100.0f;
    float artScale_ = 1.0f;
    float kickStrength_ = 0.0f;
    float kickLeft_ = 0.0f;
    double lastDrawReal_ = 0.0;
    std::string notice_;
    float noticeLeft_ = 0.0f;
    bool statsShown_ = false;
    double frameSeconds_ = 0.0;
    std::string pacing_;
    // Menu buttons' pictures: sprite name to artwork document (content/art/pictures.json).
    std::map<std::string, std::string, std::less<>> pictures_;
    // What the picture being drawn shows (storage kept between pictures).
    std::vector<Item> items_;
    std::vector<Item> particles_;
    std::vector<DepthItem> depthItems_;
    std::vector<UiControl*> controls_;
    std::vector<SegmentDisplay*> displays_;
    std::vector<ScrollRect*> scrolls_;  // their controls scrolled out of view still size labels
    std::vector<ScreenFade*> screenFades_;
    std::vector<std::pair<Vec3, float>> fades_;
    std::vector<KindOf> kinds_;
    std::vector<RoleSize> roleSizes_;
    std::uint64_t fittedLayout_ = 0;  // what roleSizes_ were fitted for
};

}  // namespace rd
