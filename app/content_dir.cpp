#include "app/content_dir.h"

#include <system_error>

namespace rd {

std::filesystem::path defaultContentDir(const std::filesystem::path& executable,
                                        const std::filesystem::path& installedRelative,
                                        const std::filesystem::path& checkout) {
    if (!executable.empty() && !installedRelative.empty()) {
        std::error_code ec;
        const auto installed = (executable.parent_path() / installedRelative).lexically_normal();
        if (std::filesystem::is_regular_file(installed / "build.json", ec)) return installed;
    }
    return checkout;
}

std::filesystem::path runningExecutable() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : exe;
}

}  // namespace rd
