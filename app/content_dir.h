// Where the game's content lives when no --content is given.
#pragma once

#include <filesystem>

namespace rd {

/// The content folder of an installed game: `installedRelative` (the data folder as seen from
/// the folder that holds the binary, e.g. "../share/rangeday") resolved against `executable`'s
/// folder, when it holds a build list. Otherwise `checkout`, the folder the build was made from.
/// An installed game must not read a checkout that happens to lie where it was built, and a
/// checkout build must not read an older installed copy: the binary's own location decides.
std::filesystem::path defaultContentDir(const std::filesystem::path& executable,
                                        const std::filesystem::path& installedRelative,
                                        const std::filesystem::path& checkout);

/// This process's binary (/proc/self/exe), or an empty path where that cannot be read.
std::filesystem::path runningExecutable();

}  // namespace rd
