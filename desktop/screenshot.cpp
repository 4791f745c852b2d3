/*
 * Copies the renderer's pixels into memory as RGBA bytes, encodes them as PNG into a string and
 * hands that to writeStored(). Each step that fails returns its own message, and nothing is
 * written before encoding succeeds.
 */
#include "desktop/screenshot.h"

#include <stb/stb_image_write.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/quote.h"
#include "engine/base/stored_file.h"

namespace rd {

std::string saveScreenshot(SDL_Renderer* renderer, const std::filesystem::path& file) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0)
        return std::string("cannot read the picture size: ") + SDL_GetError();
    // Widened before multiplying, so a large size does not overflow int.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) != 0)
        return std::string("cannot read the picture: ") + SDL_GetError();
    // Encoded in memory, then written as every stored file is: never through a link planted
    // at its name, never half a picture.
    std::string png;
    // The encoder takes a plain function pointer, so the lambda captures nothing and gets the
    // string through context; appending suits output that comes in several pieces.
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
    };
    if (!stbi_write_png_to_func(append, &png, w, h, 4, pixels.data(), w * 4))
        return "cannot encode the picture for " + quote(file.string());
    if (std::string e = writeStored(file, png); !e.empty())
        return "cannot write " + quote(file.string()) + ": " + e;
    return {};
}

}  // namespace rd
