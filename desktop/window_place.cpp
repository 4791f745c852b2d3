#include "desktop/window_place.h"

#include <fstream>
#include <sstream>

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
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    std::istringstream s(line);
    WindowPlace p;
    std::string rest;
    if (!(s >> p.x >> p.y >> p.width >> p.height) || (s >> rest) || p.width < kMinSide || p.height < kMinSide ||
        p.width > kMaxSide || p.height > kMaxSide || p.x < -kMaxOffset || p.x > kMaxOffset || p.y < -kMaxOffset ||
        p.y > kMaxOffset) {
        err << "rangeday: " << file.string() << ": expected \"x y width height\", got \"" << line
            << "\"; the window opens at its default place\n";
        return std::nullopt;
    }
    return p;
}

bool WindowPlace::write(const std::filesystem::path& file, std::ostream& err) const {
    std::error_code ec;
    if (!file.parent_path().empty()) std::filesystem::create_directories(file.parent_path(), ec);
    // Written whole to a neighbour first, so a failed write never leaves half a line.
    const std::filesystem::path tmp = file.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << x << ' ' << y << ' ' << width << ' ' << height << '\n';
        if (!out.flush()) {
            err << "rangeday: cannot write " << file.string() << "; the window's place is not kept\n";
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        err << "rangeday: cannot write " << file.string() << " (" << ec.message() << "); the window's place is not kept\n";
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace rd
