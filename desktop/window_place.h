// Where the window was and how big: kept by the front end in a file of its own beside the
// settings file ("window.txt", one line "x y width height"), so the game's settings hold only
// the game's own keys. The lines after it are the comfort options' (desktop/comfort.h). Both are
// stored files (engine/base/stored_file.h): writing the place locks the folder, reads the file as it
// is then and replaces only its first line, so options another window saved meanwhile stay. A
// folder, pipe, device or huge file in its place is refused with one line, never read or
// replaced: the window opens at its default place.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace rd {

struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 450;
    int height = 800;

    /// The file beside `settingsFile`.
    static std::filesystem::path fileBeside(const std::filesystem::path& settingsFile);
    /// The place in `file`; none when there is no file. A damaged file gives none and one line
    /// on `err` naming it (the window then opens where it would by default).
    static std::optional<WindowPlace> read(const std::filesystem::path& file, std::ostream& err);
    /// Writes the place; false (with a line on `err`) when the file cannot be written.
    bool write(const std::filesystem::path& file, std::ostream& err) const;
};

}  // namespace rd
