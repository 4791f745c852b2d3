// Executes the core's draw list (engine/draw/draw_list.h, filled by engine/draw/scene_draw.h) with an SDL
// renderer: artwork through librsvg textures (desktop/vector_art.h), text through SDL_ttf, the
// rest as geometry. Works on a window's renderer and on a software renderer over a plain surface
// (screenshots without a display). It also measures text for the walk, in the fonts it draws.
// Texts, outlines and rasters are kept from picture to picture in bounded caches; artwork that
// keeps its size is rasterised at it, and on the software renderer turned and stretched parts
// and particles are resampled here rather than through SDL's copies (each makes a surface), so
// that a picture like the last allocates nothing. A picture's turned parts are resampled together
// before it is drawn, by a few helper threads and the caller (desktop/row_bands.h), and a part
// laid over at no strength is not drawn at all.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/lru_cache.h"
#include "desktop/text_cache.h"
#include "desktop/vector_art.h"
#include "engine/draw/draw_list.h"
#include "engine/draw/scene_draw.h"

namespace rd {

class RowBands;

class Engine;
class Scene;
class VectorArt;
class ComfortView;

/// The slice of a frame the window spends rasterising a new screen's artwork before showing it:
/// a frame the player sees stays within a couple of milliseconds of a normal one.
inline constexpr double kPrepareSeconds = 0.0015;

class SceneRenderer : private TextMeasure {
public:
    SceneRenderer(SDL_Renderer* renderer, Engine& engine);
    ~SceneRenderer() override;
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Draws a full picture into the renderer's target of `width` x `height` pixels; false when
    /// it drew nothing, as a new screen's artwork is still being rasterised (see
    /// prepareScreens), and the last picture is to stay up.
    bool draw(int width, int height);
    /// Rasterises each new screen's artwork before its first picture, away from the frame,
    /// spending about `seconds` of a frame on keeping what was made; 0 draws a new screen at once.
    void prepareScreens(double seconds) { prepareSeconds_ = seconds; }
    /// Whether the screen shown now is still being prepared (its last picture not drawn).
    bool preparing() const;
    /// Draws `list` into the renderer's target.
    void execute(const DrawList& list);
    /// The walk that makes the pictures.
    SceneDraw& walk() { return walk_; }
    /// The artwork cache the pictures draw from.
    const VectorArt& art() const { return *art_; }
    /// The texts the pictures draw, laid out once each.
    const TextCache& texts() const { return *texts_; }
    /// Outlines triangulated so far (once per shape and size; for tests).
    int triangulated() const { return triangulated_; }
    /// Textures made so far to resample turned parts into (software renderer; for tests).
    int turnTexturesMade() const { return turnTexturesMade_; }
    /// The comfort options the picture follows (desktop/comfort.h); null: none.
    void setComfort(ComfortView* comfort) { comfort_ = comfort; }
    /// Shakes the picture for `seconds` (haptics without a gamepad).
    void kick(float strength, float seconds) { walk_.kick(strength, seconds); }
    /// Shows a line of text over the picture for `seconds` of real time (where a picture went).
    void notice(std::string_view text, float seconds) { walk_.notice(text, seconds); }
    /// The frame-rate read-out in the top corner: shown or not, the frame time to show, and what
    /// paces the frames.
    void setFrameStats(bool shown, double frameSeconds, const char* pacing = "") {
        walk_.setFrameStats(shown, frameSeconds, pacing ? pacing : "");
    }

    /// Triangulates a simple polygon (either winding) into triangles of vertex indices.
    static void triangulate(const DrawPoint* polygon, std::size_t count, std::vector<int>& out,
                            std::vector<int>& scratch);
    static std::vector<int> triangulate(const std::vector<SDL_FPoint>& polygon);

private:
    /// An outline's triangles and the shape they were made for.
    struct Outline {
        std::vector<std::int32_t> grid;
        std::vector<int> triangles;
    };
    /// The texture one turned part is resampled into, kept for the part and the way it is
    /// copied (into one target, with one blend, tinted or not, faded or not: SDL remakes a
    /// texture's blit, and allocates, whenever one of these changes).
    struct Turn {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        std::uint64_t key = 0;    // the part and way of copying it is for
        std::uint64_t pass = 0;   // the pass over a picture it was last used in
        // The picture it was last resampled ahead for, and where and how much of it.
        std::int64_t resampledFor = -1;
        int left = 0, top = 0, usedW = 0, usedH = 0;
        std::uint64_t holds = 0;  // what it was last resampled from (raster and placing); 0: nothing
    };
    /// A turned part to resample into `pixels` (its texture locked): the box at left, top.
    struct Resample {
        const VectorArt::Part* part = nullptr;
        const DrawCommand* command = nullptr;
        SDL_Texture* texture = nullptr;
        void* pixels = nullptr;
        int pitch = 0;
        int left = 0, top = 0, w = 0, h = 0;
        float det = 0.0f;
    };
    /// What part() is for: drawing, or only making turned parts' textures, or finding the
    /// turned parts to resample ahead of the picture.
    enum class Pass : std::uint8_t { Draw, Size, Gather };
    /// An off-screen layer and the steady copy it is eased into.
    struct LayerTextures {
        SDL_Texture* layer = nullptr;
        SDL_Texture* steady = nullptr;
        int w = 0, h = 0;
    };

    float width(std::string_view text, int pixelHeight) override;
    float lineHeight(std::string_view text, int pixelHeight) override;
    /// The triangles of the outline p[0 .. count), triangulated once per shape.
    const std::vector<int>& outline(const DrawPoint* p, std::uint32_t count);

    void fillRect(float x, float y, float w, float h, Rgba color);
    /// A part command's raster, and for a fitted one the document's scale in the box.
    struct Raster {
        const VectorArt::Part* part = nullptr;
        float fit = 0.0f;
    };
    Raster raster(const DrawList& list, const DrawCommand& c);
    /// The part of document_, or while preparing null and unready_ set when it is not made yet.
    const VectorArt::Part* artPart(const std::string& id, float relativeX, float relativeY, bool exact);
    void part(const DrawList& list, const DrawCommand& c);
    /// Has the list's parts not yet made rasterised away from the frame and keeps those done,
    /// within the frame's slice; true when every one was made already.
    bool prepare(const DrawList& list);
    /// Draws a turned or mirrored part, or on the software renderer a stretched one.
    void turned(const VectorArt::Part& p, const DrawCommand& c);
    /// Rows [firstRow, lastRow) of a turned part resampled; threads may do different rows at once.
    void resampleRows(const Resample& j, int firstRow, int lastRow);
    /// Resamples the list's turned parts on this thread and the helpers together.
    void resampleAhead(const DrawList& list);
    /// The texel of `px` (w x h, premultiplied) at (u, v), filtered, with straight alpha.
    static std::uint32_t sample(const std::uint32_t* px, int w, int h, float u, float v);
    /// The streaming texture, at least w x h, of the turned part document_, id_ (the next of
    /// its kind in this pass) copied as `c` copies it; null when it cannot be made.
    Turn* turnTexture(int w, int h, const DrawCommand& c);
    /// Whether a part at this size relative to the scale is drawn from the scale's own raster.
    static bool onStep(float relativeX, float relativeY);
    /// Whether the part named by document_ and id_ keeps this size (or is new).
    bool steady(float relativeX, float relativeY);
    /// Draws part `p` over `dst` as command `c` blends and tints it.
    void copyPart(const VectorArt::Part& p, const SDL_FRect& dst, const DrawCommand& c);
    /// Draws `texture` over `dst`, tinted by `color`.
    void copy(SDL_Texture* texture, const SDL_FRect& dst, Rgba color);
    void particles(const DrawList& list, const DrawCommand& c);
    void text(const DrawList& list, const DrawCommand& c);
    /// The texture of text command `c`, laid out now if it is not kept.
    const TextCache::Text* laidOut(const DrawList& list, const DrawCommand& c);
    bool beginLayer(const DrawList& list, const DrawCommand& c);
    void compositeLayer(const DrawCommand& c);
    SDL_Texture* makeSoftDot(int pixels);
    /// A white texture for plain shapes, made on first use.
    SDL_Texture* white();

    SDL_Renderer* renderer_;
    Engine& engine_;
    SceneDraw walk_;
    ComfortView* comfort_ = nullptr;
    std::unique_ptr<VectorArt> art_;
    SDL_Texture* softDot_ = nullptr;  // the soft round particle, made on first use
    SDL_Texture* white_ = nullptr;
    LayerTextures layers_[2];
    SDL_Texture* picture_ = nullptr;  // the target the list is drawn into
    std::vector<SDL_Vertex> verts_;
    std::vector<int> indices_;
    std::vector<int> scratch_;
    std::vector<std::int32_t> grid_;
    std::unique_ptr<TextCache> texts_;
    LruCache<Outline> outlines_;
    struct Seen {
        std::int64_t last = 0;  // the picture it was last drawn in
        int run = 0;            // pictures in a row
    };
    LruCache<Seen> sizes_;
    LruCache<SDL_Texture*> softDots_;
    LruCache<char> partsSeen_;
    std::unique_ptr<RowBands> bands_;  // the software renderer's resampling helpers
    std::int64_t pictures_ = 0;
    bool software_ = false;
    std::vector<Turn> turnTextures_;
    std::uint64_t turnPass_ = 0;  // passes over pictures (drawing, gathering, sizing) so far
    int triangulated_ = 0;
    double prepareSeconds_ = 0.0;
    bool preparing_ = false, unready_ = false;
    const Scene* shownScene_ = nullptr;  // the screen last shown while preparing screens
    const Scene* sizedScene_ = nullptr;  // the screen whose turned parts' textures were made ahead
    Pass pass_ = Pass::Draw;
    std::vector<Resample> resamples_;
    int turnTexturesMade_ = 0;
    // Kept between commands, so names reuse their storage.
    std::string document_, id_;
};

}  // namespace rd
