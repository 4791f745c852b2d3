// Draws the active scene with an SDL renderer: the world from the side (artwork, shapes, particles,
// pooled shells, muzzle flashes), then the controls, the seven-segment read-outs and the banner.
// Works on a window's renderer and on a software renderer over a plain surface (screenshots
// without a display).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"

typedef struct _TTF_Font TTF_Font;

namespace rd {

class Engine;
class SegmentDisplay;
class Shape;
class Sprite;
class ParticleSystem;
class VectorArt;
class ComfortView;
class UiControl;
class ScrollRect;

class SceneRenderer {
public:
    SceneRenderer(SDL_Renderer* renderer, Engine& engine);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Draws a full picture into the renderer's target of `width` x `height` pixels.
    void draw(int width, int height);
    /// What the comfort options change in the picture (desktop/comfort.h); null: nothing.
    void setComfort(ComfortView* comfort) { comfort_ = comfort; }
    /// Shakes the picture for `seconds` (haptics without a gamepad).
    void kick(float strength, float seconds);
    /// Shows a line of text over the picture for `seconds` of real time (where a picture went).
    void notice(std::string text, float seconds);
    /// The frame-rate read-out in the top corner: shown or not, the frame time to show, and what
    /// paces the frames (a text that lives until the next call).
    void setFrameStats(bool shown, double frameSeconds, const char* pacing = "") {
        statsShown_ = shown;
        frameSeconds_ = frameSeconds;
        pacing_ = pacing ? pacing : "";
    }

    /// The part a sprite shows now: its part or one of its variants, picked by how its object
    /// is turned in the world.
    static std::string variantOf(const Sprite& s);

    /// Triangulates a simple polygon (either winding) into triangles of vertex indices.
    static std::vector<int> triangulate(const std::vector<SDL_FPoint>& polygon);

private:
    struct Text {
        SDL_Texture* texture;
        int w, h;
    };

    struct Item {
        int layer;
        const Shape* shape;
        const Sprite* sprite;
    };

    // Labels of one role on a screen share one size: the largest at which every one of them fits
    // its control. A role is a kind of label (a button's name, the name under a weapon's
    // picture, a toggle's, a text) at one authored size.
    enum class LabelRole : std::uint8_t { Button, Caption, Toggle, Text };
    struct Label {
        const std::string* text = nullptr;  // null: the control has none
        LabelRole role = LabelRole::Text;
        int height = 0;         // pixels, as authored (the control without its own scale)
        float maxWidth = 0.0f;  // the pixels it must fit in, likewise
    };
    struct RoleSize {
        LabelRole role;
        int authored;
        int shared;
    };
    Label labelOf(const UiControl& c) const;
    /// Fits the labels of controls_ from `firstShown` on, when they differ from the last fitting.
    void fitLabels(std::size_t firstShown);
    /// The pixel height `label` is drawn at (before its control's own scale).
    int labelHeight(const Label& label) const;

    void drawWorld();
    void drawSprite(const Sprite& s);
    void drawShape(const Shape& s);
    void drawParticles(const ParticleSystem& p);
    SDL_Texture* makeSoftDot();
    void drawUi();
    void drawSegments(const SegmentDisplay& d);
    void fillRect(float x, float y, float w, float h, Vec3 color, float alpha = 1.0f);
    void frameRect(float x, float y, float w, float h, Vec3 color, float thickness);
    void fillPolygon(const std::vector<SDL_FPoint>& points, Vec3 color, float alpha);
    void drawText(const std::string& text, float cx, float cy, float height, Vec3 color, float maxWidth = 0.0f);
    const Text* text(const std::string& s, int pixelHeight);
    TTF_Font* font(int pixelHeight);
    SDL_FPoint project(Vec3 world) const;

    SDL_Renderer* renderer_;
    Engine& engine_;
    int width_ = 0;
    int height_ = 0;
    Vec3 camera_{};
    float pixelsPerUnit_ = 100.0f;
    float kickStrength_ = 0.0f;
    float kickLeft_ = 0.0f;
    double lastDrawReal_ = 0.0;
    ComfortView* comfort_ = nullptr;
    void drawOverlays();

    std::string notice_;
    float noticeLeft_ = 0.0f;
    bool statsShown_ = false;
    double frameSeconds_ = 0.0;
    const char* pacing_ = "";
    std::unique_ptr<VectorArt> art_;
    // Menu buttons' pictures: sprite name to artwork document (content/art/pictures.json).
    std::map<std::string, std::string> pictures_;
    void drawButtonPicture(const std::string& document, float x, float y, float w, float h);
    std::vector<Item> items_;  // kept between pictures so drawing reuses its storage
    std::vector<ParticleSystem*> particles_;
    SDL_Texture* softDot_ = nullptr;  // the soft round particle, made on first use
    std::vector<SDL_Vertex> verts_;
    std::vector<int> indices_;
    std::map<int, TTF_Font*> fonts_;
    std::map<std::pair<std::string, int>, Text> texts_;
    // The controls and read-outs of the picture being drawn (storage kept between pictures).
    std::vector<UiControl*> controls_;
    std::vector<SegmentDisplay*> displays_;
    std::vector<ScrollRect*> scrolls_;  // their controls scrolled out of view still size labels
    std::vector<RoleSize> roleSizes_;
    std::uint64_t fittedLayout_ = 0;  // what roleSizes_ were fitted for
};

}  // namespace rd
