/*
 * Splits and joins "/" paths as plain text, and wraps the POSIX calls that inspect, read, list and
 * create files and folders. The path helpers never touch the disk; makeFolders builds on them,
 * using parentPath to climb and fileKind to see what exists. Failures come back as return values,
 * with a phrase in `error` where the function takes one. No state is kept between calls.
 */
#include "engine/base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rd {

std::string joinPath(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (name.empty()) return std::string(folder);
    std::string out(folder);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string parentPath(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // Without this case "/c" would give an empty parent, which folderOf would turn into ".".
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string fileNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folderOf(std::string_view file) {
    std::string parent = parentPath(file);
    return parent.empty() ? std::string(".") : parent;
}

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

FileKind fileKind(const std::string& path) {
    struct stat st{};
    // Any stat failure counts as Missing, a folder that may not be searched included.
    if (::stat(path.c_str(), &st) != 0) return FileKind::Missing;
    if (S_ISREG(st.st_mode)) return FileKind::File;
    if (S_ISDIR(st.st_mode)) return FileKind::Folder;
    return FileKind::Other;
}

bool readWholeFile(const std::string& path, std::string& out, std::size_t maxBytes, std::string& error) {
    out.clear();
    // Non-blocking, so that a named pipe in a file's place is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENOENT ? "does not exist" : "cannot be read (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    // Asks the open descriptor, not the path, so the checks hold for the very file that is read
    // even if the path is replaced meanwhile.
    struct stat st{};
    bool ok = false;
    if (::fstat(fd, &st) != 0) {
        error = "cannot be read (" + std::string(std::strerror(errno)) + ")";
    } else if (S_ISDIR(st.st_mode)) {
        error = "is a folder";
    } else if (!S_ISREG(st.st_mode)) {
        error = "is not a regular file";
    } else if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        error = "is larger than " + std::to_string(maxBytes) + " bytes";
    } else {
        // The size is fixed here: a file that grows during the read is cut at this length, so
        // `maxBytes` still holds.
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        ok = true;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            // A signal interrupted the call before any data arrived; try again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = "cannot be read (" + std::string(std::strerror(errno)) + ")";
                ok = false;
                break;
            }
            if (n == 0) break;  // shrank while read: keep what is there
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    // readdir gives names in no particular order; sorting by bytes makes the listing repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

long processId() {
#ifdef __wasi__
    return 1;
#else
    return static_cast<long>(::getpid());
#endif
}

// Recurses to the nearest existing folder, then creates downwards: for "a/b/c" with only "a"
// present, it makes "a/b", then "a/b/c". Folders already made stay in place if a later one fails.
bool makeFolders(const std::string& folder, std::string& error) {
    if (folder.empty() || fileKind(folder) == FileKind::Folder) return true;
    const std::string parent = parentPath(folder);
    // "/" is its own parent, so the comparison ends the recursion there.
    if (!parent.empty() && parent != folder && !makeFolders(parent, error)) return false;
    // EEXIST is no failure yet: another process may have just made the folder, or a trailing slash
    // ("a/b/") had the parent step make it.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        error = std::strerror(errno);
        return false;
    }
    // EEXIST is also what a plain file in the way gives, so what stands there is checked.
    if (fileKind(folder) != FileKind::Folder) {
        error = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

}  // namespace rd
