// The comfort options of the window (desktop/comfort.h says what each changes in the picture)
// and how they are kept.
//
// Kept by the front end beside the settings file, after the window's place in "window.txt"
// (desktop/window_place.h): one line per option, "reduced-flashing on" or "no-shake off", and
// "acoustic 0.5": how much of the range's acoustic the mixer lets be heard (0 dry, 1 all).
// Writing merges option by option onto the file as it is then (another window may have saved
// meanwhile): an option this window changed since it read or wrote the file takes this
// window's value, every other option and the place are the file's.
#pragma once

#include <filesystem>
#include <ostream>

namespace rd {

struct ComfortOptions {
    bool reducedFlashing = false;
    bool noShake = false;
    float acoustic = 1.0f;  // the mixer's range acoustic, 0 to 1

    /// The options in `file` (lines after the first); defaults when there is none, or when it
    /// is refused (WindowPlace::read, read first, says so). A line that cannot be read gives
    /// one line on `err` naming file and line, and is left out.
    static ComfortOptions read(const std::filesystem::path& file, std::ostream& err);
    /// Writes the options into `file`, keeping its first line (the window's place), merged as
    /// above; the options then hold what was written. False, with a line on `err`, when it
    /// cannot be written.
    bool write(const std::filesystem::path& file, std::ostream& err);

private:
    struct Values {
        bool reducedFlashing = false;
        bool noShake = false;
        float acoustic = 1.0f;
    };
    Values stored_;  // as the file had them when read or last written
};

}  // namespace rd
