/*
 * Chooses between an installed content folder and a checkout by looking for build.json beside the
 * installed path.
 */
#include "app/content_dir.h"

#include <filesystem>
#include <system_error>

namespace rd {

std::string defaultContentDir(const std::string& executable, const std::string& installedRelative,
                              const std::string& checkout) {
    if (!executable.empty() && !installedRelative.empty()) {
        std::error_code ec;
        // For example, /usr/bin/rangeday with ../share/rangeday gives /usr/share/rangeday.
        const auto installed =
            (std::filesystem::path(executable).parent_path() / installedRelative).lexically_normal();
        // With the error code, a failed lookup throws nothing and falls back to checkout.
        if (std::filesystem::is_regular_file(installed / "build.json", ec)) return installed.string();
    }
    return checkout;
}

std::string runningExecutable() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

}  // namespace rd
