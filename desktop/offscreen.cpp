/*
 * Stacks a surface, a software renderer and a scene renderer, each made only if the one before it
 * succeeded, so a failure stays behind as a null pointer that the other methods test.
 */
#include "desktop/offscreen.h"

#include <filesystem>

#include "desktop/renderer.h"
#include "engine/core/engine.h"
#include "desktop/screenshot.h"

namespace rd {

OffscreenView::OffscreenView(Engine& engine, int width, int height)
    : engine_(engine), width_(width), height_(height) {
    // A headless run's screen is its pictures.
    engine_.display().setScreenSize(width, height);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (renderer_) scene_ = std::make_unique<SceneRenderer>(renderer_, engine_);
}

OffscreenView::~OffscreenView() {
    // Reverse order of creation: each of the three draws through the next one released.
    scene_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenView::draw() {
    if (!scene_) return;
    scene_->draw(width_, height_);
    // SDL queues draw calls; pixel() reads the surface memory directly and could miss them without
    // this flush.
    SDL_RenderFlush(renderer_);
}

std::string OffscreenView::save(const std::filesystem::path& file) {
    if (!ok()) return std::string("no off-screen renderer: ") + SDL_GetError();
    return saveScreenshot(renderer_, file);
}

SDL_Color OffscreenView::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
    const Uint8* p = row + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace rd
