// Where the game's content lives when no --content is given (an installed native build; a
// WebAssembly runner reads the working folder's content/).
#pragma once

#include <string>

namespace rd {

/// The content folder of an installed game: `installedRelative` (the data folder as seen from
/// the folder that holds the binary, e.g. "../share/rangeday") resolved against `executable`'s
/// folder, when it holds a build list. Otherwise `checkout`, the folder the build was made from.
/// An installed game must not read a checkout that happens to lie where it was built, and a
/// checkout build must not read an older installed copy: the binary's own location decides.
std::string defaultContentDir(const std::string& executable,
                                        const std::string& installedRelative,
                                        const std::string& checkout);

/// This process's binary (/proc/self/exe), or an empty path where that cannot be read.
std::string runningExecutable();

}  // namespace rd
