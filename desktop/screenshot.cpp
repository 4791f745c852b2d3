#include "desktop/screenshot.h"

#include <stb/stb_image_write.h>

#include <vector>

namespace rd {

std::string saveScreenshot(SDL_Renderer* renderer, const std::filesystem::path& file) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0)
        return std::string("cannot read the picture size: ") + SDL_GetError();
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) != 0)
        return std::string("cannot read the picture: ") + SDL_GetError();
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (!stbi_write_png(file.c_str(), w, h, 4, pixels.data(), w * 4))
        return "cannot write \"" + file.string() + "\"";
    return {};
}

}  // namespace rd
