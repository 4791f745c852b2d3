// Comfort options of the window, and what they change in the picture (never in the game: a
// headless run's trace is the same with them on or off).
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
// The options themselves, and how they are kept: desktop/comfort_options.h.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/comfort_options.h"
#include "platform/math.h"

typedef struct _TTF_Font TTF_Font;

namespace rd {

class Engine;
class PerspectiveCamera;

/// The largest brightness step of a whole picture, or of one region of it, from one frame to the
/// next with reduced flashing (a tenth of full brightness: the general flash threshold).
inline constexpr float kFlashStep = 0.10f;
/// The most a light screen fade covers the picture with reduced flashing.
inline constexpr float kFadeCap = 0.08f;

/// What the options change in the picture, kept across pictures by one renderer. It makes
/// textures of that renderer: destroy it before the renderer.
class ComfortView {
public:
    ComfortView() = default;
    ~ComfortView();
    ComfortView(const ComfortView&) = delete;
    ComfortView& operator=(const ComfortView&) = delete;

    ComfortOptions options;

    /// Before each picture, at `realSeconds`: the glow and the fades move on.
    void beginPicture(double realSeconds, float pixelsPerUnit, const void* scene);

    // --- flashes (additive sprites) -------------------------------------------------------
    /// With reduced flashing the renderer hands each flash it would draw (the game shows it at
    /// `alpha`) to this instead: the first flashes of a burst are held, and drawn by
    /// drawFlashes() for as long as the glow lasts, so shots do not blink one by one.
    void flash(SDL_Texture* texture, const SDL_FRect& dst, double angle, SDL_FPoint pivot, SDL_RendererFlip flip,
               float alpha);
    /// Draws the held flashes at the glow's opacity.
    void drawFlashes(SDL_Renderer* renderer);
    /// Light particles (flame, sparks): the factor their opacity is drawn with.
    float lightFactor() const { return options.reducedFlashing ? 0.45f : 1.0f; }
    /// With reduced flashing light particles are drawn into a layer of their own, eased into
    /// the picture like the world in perspective: true when the renderer now draws there (then
    /// endLight() after them).
    bool beginLight(SDL_Renderer* renderer, int width, int height);
    void endLight(SDL_Renderer* renderer);
    /// Adds the eased light layer to the picture (after the world, before the controls).
    void drawLight(SDL_Renderer* renderer);

    // --- screen fades ---------------------------------------------------------------------
    /// Draws the fades of this picture: `fades` as (colour, opacity) the game shows now.
    void drawFades(SDL_Renderer* renderer, int width, int height, const std::vector<std::pair<Vec3, float>>& fades);

    // --- the world in perspective ---------------------------------------------------------
    /// With reduced flashing, the world seen in perspective (the nuke's blast: a dome, a
    /// fireball, debris that appear at once) is drawn off to one side, then eased into the
    /// picture, no pixel moving by more than kFlashStep a frame. Call before the world is
    /// drawn; true when it goes to the side picture (then endWorld() after it).
    bool beginWorld(SDL_Renderer* renderer, int width, int height, bool perspective);
    /// Eases the world just drawn into the steady picture and puts that on the renderer's target.
    void endWorld(SDL_Renderer* renderer);

    // --- the camera -----------------------------------------------------------------------
    /// Where the perspective camera is drawn from: with no camera shake or reduced flashing,
    /// its place at rest while a shake plays on it.
    void cameraPose(const PerspectiveCamera& camera, Vec3& position, Quat& rotation);

    /// Whether a haptic pulse without a gamepad may shake the picture.
    bool kickAllowed() const { return !options.noShake; }

private:
    double lastSeconds_ = -1.0;
    float dt_ = 0.0f;
    float pixelsPerUnit_ = 0.0f;
    float glow_ = 0.0f;        // the opacity the held flashes are drawn with now
    float wanted_ = 0.0f;      // the brightest flash the game showed in the last picture
    float holdLeft_ = 0.0f;    // seconds the glow keeps rising after the last flash
    struct Held {
        SDL_Texture* texture = nullptr;
        SDL_FRect dst{};
        double angle = 0.0;
        SDL_FPoint pivot{};
        SDL_RendererFlip flip = SDL_FLIP_NONE;
    };
    static constexpr std::size_t kMaxHeld = 4;
    Held held_[kMaxHeld];
    std::size_t heldCount_ = 0;
    const void* scene_ = nullptr;  // held textures belong to the art of one scene and scale
    Vec3 fadeColor_{};
    float fadeShown_ = 0.0f;  // the drawn opacity of the slow fade
    SDL_Texture* world_ = nullptr;   // the world as drawn this frame
    SDL_Texture* steady_ = nullptr;  // the world as shown, eased towards it
    SDL_Texture* target_ = nullptr;  // the renderer's target to put the picture back on
    SDL_Texture* light_ = nullptr;        // this picture's light particles, over black
    SDL_Texture* steadyLight_ = nullptr;  // the light as shown, eased towards it
    SDL_Texture* lightTarget_ = nullptr;
    int lightW_ = 0, lightH_ = 0;
    bool lightDrawn_ = false;   // light_ was cleared for this picture
    bool lightFresh_ = true;
    int worldW_ = 0, worldH_ = 0;
    bool steadyFresh_ = true;        // nothing shown yet: the first picture goes in whole
    bool haveRest_ = false;
    Vec3 restPosition_{};
    Quat restRotation_{};
};

/// The small options page (F2, or the "Comfort" button the window puts on the first menu page,
/// under its Privacy button): lists the options with their keys; while it is up the game gets no
/// input.
class ComfortPage {
public:
    ComfortPage(SDL_Renderer* renderer, ComfortOptions& options, std::filesystem::path file, std::ostream& err);
    ~ComfortPage();
    ComfortPage(const ComfortPage&) = delete;
    ComfortPage& operator=(const ComfortPage&) = delete;

    bool up() const { return up_; }
    /// Whether the first menu page is showing, with the page's button on it.
    void showShortcut(bool shown) { shortcut_ = shown; }
    /// Where the button lies, in parts of the window (left, top, width, height): below the first
    /// page's row of links, clear of its controls ("?" and the title are at the top).
    static SDL_FRect shortcut() { return {0.65f, 0.92f, 0.3f, 0.05f}; }
    /// Takes `e` when it opens, closes or uses the page: true when the game must not see it.
    /// Releases always reach the game, so nothing it holds stays held.
    bool handle(const SDL_Event& e, int windowWidth, int windowHeight);
    void draw(int width, int height);

private:
    void toggle(int row);
    void text(const std::string& s, float cx, float cy, int pixelHeight, SDL_Color color);

    SDL_Renderer* renderer_;
    ComfortOptions& options_;
    std::filesystem::path file_;
    std::ostream& err_;
    bool up_ = false;
    bool shortcut_ = false;
    bool backClosed_ = false;  // the page closed on a back key that is still down
    TTF_Font* font_ = nullptr;
    int fontHeight_ = 0;
    bool ttfStarted_ = false;
};

}  // namespace rd
