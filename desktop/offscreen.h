// An off-screen picture of the game: a software renderer over a plain surface. Needs no display
// and no video driver, and draws the same pixels on every machine.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/options.h"

namespace rd {

class Engine;
class SceneRenderer;

class OffscreenView {
public:
    OffscreenView(Engine& engine, int width = kHeadlessWidth, int height = kHeadlessHeight);
    ~OffscreenView();
    OffscreenView(const OffscreenView&) = delete;
    OffscreenView& operator=(const OffscreenView&) = delete;

    bool ok() const { return renderer_ != nullptr; }
    /// Draws the current state of the game.
    void draw();
    /// Writes the last drawing as a PNG; returns an error text, empty on success.
    std::string save(const std::filesystem::path& file);
    /// RGBA pixel at (x, y) of the last drawing.
    SDL_Color pixel(int x, int y) const;
    int width() const { return width_; }
    /// The scene renderer drawing the pictures (null when !ok()).
    SceneRenderer* sceneRenderer() { return scene_.get(); }
    int height() const { return height_; }

private:
    Engine& engine_;
    int width_;
    int height_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SceneRenderer> scene_;
};

}  // namespace rd
