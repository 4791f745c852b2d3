// Executes the core's draw list (engine/draw/draw_list.h, filled by engine/draw/scene_draw.h) with an SDL
// renderer: artwork through librsvg textures (desktop/vector_art.h), text through SDL_ttf, the
// rest as geometry. Works on a window's renderer and on a software renderer over a plain surface
// (screenshots without a display). It also measures text for the walk, in the fonts it draws.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/draw/draw_list.h"
#include "engine/draw/scene_draw.h"

typedef struct _TTF_Font TTF_Font;

namespace rd {

class Engine;
class VectorArt;
class ComfortView;

class SceneRenderer : private TextMeasure {
public:
    SceneRenderer(SDL_Renderer* renderer, Engine& engine);
    ~SceneRenderer() override;
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Draws a full picture into the renderer's target of `width` x `height` pixels.
    void draw(int width, int height);
    /// Draws `list` into the renderer's target.
    void execute(const DrawList& list);
    /// The walk that makes the pictures.
    SceneDraw& walk() { return walk_; }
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
    struct Text {
        SDL_Texture* texture;
        int w, h;
    };
    /// An off-screen layer and the steady copy it is eased into.
    struct LayerTextures {
        SDL_Texture* layer = nullptr;
        SDL_Texture* steady = nullptr;
        int w = 0, h = 0;
    };

    float width(std::string_view text, int pixelHeight) override;
    float lineHeight(std::string_view text, int pixelHeight) override;
    /// How big `s` comes out in the bold font at `pixelHeight`, as SDL_ttf lays it out.
    bool size(std::string_view s, int pixelHeight, int& w, int& h);

    void fillRect(float x, float y, float w, float h, Rgba color);
    void part(const DrawList& list, const DrawCommand& c);
    void particles(const DrawList& list, const DrawCommand& c);
    void text(const DrawList& list, const DrawCommand& c);
    bool beginLayer(const DrawList& list, const DrawCommand& c);
    void compositeLayer(const DrawCommand& c);
    SDL_Texture* makeSoftDot();
    /// The texture of `s` rasterised in `color`.
    const Text* text(std::string_view s, int pixelHeight, bool regular, Rgba color);
    TTF_Font* font(int pixelHeight, bool regular = false);

    SDL_Renderer* renderer_;
    SceneDraw walk_;
    ComfortView* comfort_ = nullptr;
    std::unique_ptr<VectorArt> art_;
    SDL_Texture* softDot_ = nullptr;  // the soft round particle, made on first use
    LayerTextures layers_[2];
    SDL_Texture* picture_ = nullptr;  // the target the list is drawn into
    std::vector<SDL_Vertex> verts_;
    std::vector<int> indices_;
    std::vector<int> scratch_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    std::map<std::tuple<std::string, int, bool, std::uint32_t>, Text> texts_;
    // Kept between commands, so names and keys reuse their storage.
    std::string document_, id_;
    std::tuple<std::string, int, bool, std::uint32_t> key_;
};

}  // namespace rd
