// Saving what a renderer drew as a PNG file.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <string>

namespace rd {

/// Reads the renderer's current target (call before presenting) and writes a PNG. Returns an
/// error text, empty on success.
std::string saveScreenshot(SDL_Renderer* renderer, const std::filesystem::path& file);

}  // namespace rd
