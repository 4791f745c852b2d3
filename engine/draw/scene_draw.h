// The walk of the engine's scenes into one draw list a frame (engine/draw/draw_list.h), for every front
// end to execute: the world from the side (artwork, shapes, particles, pooled shells, muzzle
// flashes) or, under a perspective camera, projected and sorted far to near (the nuke's
// screen), then the controls with their labels, the seven-segment read-outs, the banner, the
// screen fades, the frame stats and notices, and the interstitial's card. What is visible, the
// order, the layout, the labels' sizes, the comfort options' effects and the picture's shake
// are all decided here; the one thing asked of the front end is how big a text comes out in
// its font (TextMeasure). Artwork is named, placed and turned here; how far a drawing's ink
// reaches is the rasteriser's, so a menu button's picture is a box to fit it in (kFitted), and a
// weapon's screen frames the box of its weapon's silhouette that its camera carries as content
// (Camera::frameMin/frameMax): whole, with a margin, between the rows of controls (on a wide
// screen, the columns of those with a wide box) where it comes out large enough there, and never
// less wide than the window's shape asks for. The camera's target board and range carry their
// artwork's boxes too: the board is drawn in the largest room the frame leaves clear of the
// weapon and the controls, the range scaled up where it would not fill the picture.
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
class Button;
class Camera;
class Transform;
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
/// Where a weapon's screen puts its weapon, pixels: the box it fits in (between the rows of
/// controls), the width it reaches at least, and the box it may grow into to reach it.
struct WeaponStage {
    float x = 0, y = 0, w = 0, h = 0;
    float leastW = 0;
    float fullY = 0, fullH = 0;
};
/// The weapon's share of the picture's width at most and at least: a phone held upright shows
/// a long gun across the screen (turning it would make it a sliver of the width), a landscape
/// window keeps the sides for the hands.
inline constexpr float kPortraitSideMargin = 0.05f;
inline constexpr float kLandscapeSideMargin = 0.08f;
inline constexpr float kPortraitLeastWidth = 0.85f;
inline constexpr float kLandscapeLeastWidth = 0.6f;
/// Clear space kept between the weapon and every edge, as a share of the shorter side.
inline constexpr float kEdgeMargin = 0.04f;
/// The target board's height at most, as a share of the shorter side.
inline constexpr float kBoardShare = 0.3f;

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

    /// The stage of a weapon's screen of `width` x `height` whose rows of controls end at
    /// `controlsTop` and begin again at `controlsBottom` (fractions of the height), and whose
    /// columns of controls beside it end at `controlsLeft` and begin at `controlsRight`.
    static WeaponStage stageFor(int width, int height, float controlsTop, float controlsBottom,
                                float controlsLeft = 0.0f, float controlsRight = 1.0f);

    /// The part a sprite shows now: its part or one of its variants, picked by how its object
    /// is turned in the world.
    static std::string_view variantOf(const Sprite& s);

private:
    // A control's label: its text, its role on the type scale and the pixels it must fit in.
    struct Label {
        const std::string* text = nullptr;  // null: the control has none
        TextRole role = TextRole::Body;
        float maxWidth = 0.0f;
    };
    // A text as shown within a width at a size: itself, wrapped, or shortened (kept from picture
    // to picture, so that measuring happens only when a layout changes).
    struct Fit {
        std::string text;
        int pixels = 0;
        int width = 0;
        int lines = 1;
        std::string shown;  // lines joined by '\n'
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
        const Sprite* sprite;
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
    /// A weapon's screen: the view that shows the camera's framed box on the stage.
    void frameWeapon(const Camera& cam);
    /// The target board where the screen leaves room for it clear of `weapon` (pixels).
    void placeBoard(const Camera& cam, ScreenBox weapon);
    /// The range behind the weapon, over the whole picture.
    void placeBackdrop(const Camera& cam);
    /// An object drawn at a place and scale of its own, with everything under it.
    struct Placed {
        const Transform* root = nullptr;
        Vec3 origin{};    // the root's place in the world
        float x = 0, y = 0;  // where that is drawn, pixels
        float ppu = 0;
    };
    const Placed* placedFor(const Transform& t) const;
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
    /// `s` at its role's size centred on (cx, cy), `grow` times larger (a punched button), kept
    /// within `maxWidth` (0: any width) by wrapping into at most `lines` lines and then
    /// shortening: never by drawing it smaller. Returns the pixels of one line.
    float text(std::string_view s, float cx, float cy, Rgba color, TextRole role,
               float maxWidth = 0.0f, int lines = 1, float grow = 1.0f);
    /// The pixel height of a text of `role` in this picture.
    int textSize(TextRole role) const;
    /// How many lines of `role` a control `height` pixels tall has room for (one or two).
    int linesIn(float height, TextRole role) const;
    Label labelOf(const UiControl& c) const;
    /// How `s` is shown at `pixels` within `maxWidth`: see text().
    std::string_view fitted(std::string_view s, int pixels, float maxWidth, int lines);
    /// A weapon's tile: its artwork as wide as the tile, its name and its facts under it.
    void drawTile(const Button& b, const std::string& art, float x, float y, float w, float h,
                  float grow);
    /// Cuts what follows to the box (none: no cut), when it differs from the cut in force.
    void clipTo(bool on, const float* box);
    /// The fades at a scroll view's edges where more of its content lies.
    void drawScrollCue(const ScrollRect& s);
    DrawPoint project(Vec3 world) const;

    Engine& engine_;
    TextMeasure& measure_;
    DrawList list_;
    int width_ = 0;
    int height_ = 0;
    Vec3 camera_{};
    float pixelsPerUnit_ = 100.0f;
    Placed placed_[2];
    std::size_t placedCount_ = 0;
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
    std::vector<ScreenFade*> screenFades_;
    std::vector<std::pair<Vec3, float>> fades_;
    std::vector<KindOf> kinds_;
    std::vector<Fit> fits_;
    bool clipping_ = false;
    int clipBox_[4] = {0, 0, 0, 0};
    Vec3 background_{};
};

}  // namespace rd
