/*
 * Reads and writes the first line of a small stored file, which holds the window's position and
 * size as four integers. read() turns that line into a place, or none when it is missing or fails
 * the range checks, and the caller then falls back on its default. write() goes through
 * updateStored(), replacing that line and carrying over the lines below it.
 */
#include "desktop/window_place.h"

#include <filesystem>
#include <sstream>

#include "engine/base/quote.h"
#include "engine/base/stored_file.h"

namespace rd {

namespace {
// Smaller than this a window is of no use; larger is no real screen.
constexpr int kMinSide = 120;
constexpr int kMaxSide = 16384;
constexpr int kMaxOffset = 65536;
}  // namespace

std::filesystem::path WindowPlace::fileBeside(const std::filesystem::path& settingsFile) {
    return settingsFile.parent_path() / "window.txt";
}

std::optional<WindowPlace> WindowPlace::read(const std::filesystem::path& file, std::ostream& err) {
    removeStaleTemporaries(file, {});
    const StoredRead stored = readStored(file, kMaxSmallStoredBytes);
    if (stored.status == StoredRead::Status::Missing) return std::nullopt;
    if (stored.status == StoredRead::Status::Refused) {
        err << "rangeday: " << quote(file.string()) << ' ' << stored.problem
            << "; the window opens at its default place, and neither it nor the comfort options "
               "are kept\n";
        return std::nullopt;
    }
    const std::string& text = stored.text;
    const std::size_t end = text.find('\n');
    // With no newline `end` is npos, so the whole text counts as the line.
    const std::string line = text.substr(0, end);
    // No place yet, only the comfort options after it (desktop/comfort.h).
    if (line.empty() && end != std::string::npos && end + 1 < text.size()) return std::nullopt;
    std::istringstream s(line);
    WindowPlace p;
    std::string rest;
    // The read into `rest` must fail: "10 20 450 800" passes, while "10 20 450 800 5" is refused
    // for its fifth word. Offsets may be negative, but a side of 119 is too small. An empty file
    // also ends here, as no number can be read from it.
    if (!(s >> p.x >> p.y >> p.width >> p.height) || (s >> rest) || p.width < kMinSide || p.height < kMinSide ||
        p.width > kMaxSide || p.height > kMaxSide || p.x < -kMaxOffset || p.x > kMaxOffset || p.y < -kMaxOffset ||
        p.y > kMaxOffset) {
        err << "rangeday: " << quote(file.string()) << ": expected \"x y width height\", got "
            << quote(line) << "; the window opens at its default place\n";
        return std::nullopt;
    }
    return p;
}

bool WindowPlace::write(const std::filesystem::path& file, std::ostream& err) const {
    const std::string error = updateStored(
        file, kMaxSmallStoredBytes, [this](const StoredRead& now, std::string& out, std::string&) {
            // The place is this line's alone; the lines after it (the comfort options) stay as
            // they are in the file now.
            out = std::to_string(x) + ' ' + std::to_string(y) + ' ' + std::to_string(width) + ' ' +
                  std::to_string(height) + '\n';
            // Taken from the text handed to this callback, not from an earlier read(). Without a
            // newline the old text was all first line, so nothing is carried over.
            const std::size_t end = now.text.find('\n');
            if (end != std::string::npos) out += now.text.substr(end + 1);
            return true;
        });
    if (error.empty()) return true;
    err << "rangeday: cannot write " << quote(file.string()) << " (" << error
        << "); the window's place is not kept\n";
    return false;
}

}  // namespace rd
