// Paths and the few file operations the core needs, without <filesystem>.
//
// A path is a plain string with "/" between its parts, as the player or the content gives it.
// The operations are POSIX calls, which every target of the core has: a native build, and the
// WebAssembly build under its host's file system interface (node, or the page's own folders in
// the browser). The front ends, the tests and the tools are free to use std::filesystem.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

/// `folder` and `name` with one "/" between them; either side empty gives the other.
std::string joinPath(std::string_view folder, std::string_view name);
/// Everything before the last "/" ("a/b" for "a/b/c", "/" for "/c"); empty without one.
std::string parentPath(std::string_view path);
/// What follows the last "/" (the whole path without one).
std::string fileNameOf(std::string_view path);
/// The folder a file sits in: its parent, or "." for a bare name.
std::string folderOf(std::string_view file);
bool isAbsolutePath(std::string_view path);

enum class FileKind { Missing, File, Folder, Other };
/// What is at `path`, following links (a broken link is Missing).
FileKind fileKind(const std::string& path);
/// Reads `path` whole into `out` when it is a regular file of at most `maxBytes`. On failure
/// `error` says why in a phrase ("does not exist", "is a folder", "is larger than N bytes",
/// "cannot be read (REASON)"), and `out` is left empty.
bool readWholeFile(const std::string& path, std::string& out, std::size_t maxBytes, std::string& error);
/// The names in `folder` (no "." or ".."), sorted; empty when it cannot be listed.
std::vector<std::string> listFolder(const std::string& folder);
/// This copy of the game's process id, for the names of its temporary files; a WebAssembly
/// host has no processes and runs one copy: 1 there.
long processId();
/// Makes `folder` and each missing folder on its way. On failure `error` holds the reason.
bool makeFolders(const std::string& folder, std::string& error);

}  // namespace rd
