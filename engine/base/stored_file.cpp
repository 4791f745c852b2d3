// The game's stored files: see engine/base/stored_file.h.
#include "engine/base/stored_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#ifndef __wasi__
#include <signal.h>
#include <sys/file.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/base/quote.h"
#include "platform/app.h"

namespace rd {

namespace {

std::string quotedPath(const std::string& p) {
    return quote(p);
}

std::string errnoText(int err) {
    return std::strerror(err);
}

// A signal can interrupt an open before it completes, and that is no reason to report failure.
// mode matters only when flags ask for the file to be created.
int openRetry(const char* path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

const char* typeName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

/// Writes all of `data` to `fd`, retrying short writes and EINTR. 0 or the errno value.
int writeAll(int fd, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        // write may take fewer bytes than asked; p and left then move on by n and the rest goes in
        // the next round.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // should not happen for a regular file; do not spin
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

int fsyncRetry(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

/// The PID of "<name>.tmp-PID" when `entry` is exactly that: decimal digits, no leading zero.
std::optional<pid_t> temporaryPid(const std::string& entry, const std::string& name) {
    const std::string prefix = name + ".tmp-";
    // An entry no longer than the prefix is turned away here, so *first below is a real character.
    // For the name "a", "a.tmp-123" gives 123, while "a.tmp-", "a.tmp-012" and "a.tmp-12x" give
    // nothing.
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return {};
    const char* first = entry.data() + prefix.size();
    const char* last = entry.data() + entry.size();
    if (*first == '0') return {};
    pid_t pid = 0;
    const auto [ptr, ec] = std::from_chars(first, last, pid);
    // from_chars accepts a minus sign and stops at the first non-digit, so the sign and the end
    // are tested too. A number too large for pid_t sets ec.
    if (ec != std::errc() || ptr != last || pid <= 0) return {};
    return pid;
}

#ifdef __wasi__
// No processes to ask about: a WebAssembly host runs the game alone.
bool processRuns(pid_t) { return false; }
#else
// Signal 0 delivers nothing and just checks that the process exists. EPERM means that it does but
// belongs to another user.
bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }
#endif

}  // namespace

// Opens the file once and asks the descriptor for its type, size and identity, so these belong to
// the bytes that are read even if the name is given to another file meanwhile.
StoredRead readStored(const std::string& file, std::size_t maxBytes) {
    StoredRead r;
    // Without O_NONBLOCK, opening a named pipe would wait for a writer that never comes.
    const int fd = openRetry(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Saved at once, because later calls may change errno.
        const int err = errno;
        // ENOTDIR means that some parent in the path is not a folder, so the file cannot exist
        // either. r goes back as it was constructed.
        if (err == ENOENT || err == ENOTDIR) return r;
        r.status = StoredRead::Status::Refused;
        r.problem = "cannot be read (" + errnoText(err) + ")";
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.status = StoredRead::Status::Refused;
        r.problem = "cannot be read (" + errnoText(errno) + ")";
        ::close(fd);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.status = StoredRead::Status::Refused;
        r.problem = std::string("is ") + typeName(st.st_mode) + ", not a regular file";
        ::close(fd);
        return r;
    }
    const std::string tooLarge =
        "is larger than any the game writes (over " + std::to_string(maxBytes) + " bytes)";
    // Turns away a file that is already too large before any of it is read.
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        r.status = StoredRead::Status::Refused;
        r.problem = tooLarge;
        ::close(fd);
        return r;
    }
    // moveAside compares these two numbers to make sure that the name still leads to this very
    // file.
    r.device = static_cast<std::uint64_t>(st.st_dev);
    r.inode = static_cast<std::uint64_t>(st.st_ino);
    // It may grow while it is read: never more than one byte past the limit.
    std::string text;
    char buf[16384];
    for (;;) {
        // With a limit of 10 and 10 bytes read, want is 1: one more byte proves the file too
        // large, and end of file proves that it fits. want is never 0, which would look like end
        // of file.
        const std::size_t want = std::min(sizeof buf, maxBytes + 1 - text.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.status = StoredRead::Status::Refused;
            r.problem = "cannot be read (" + errnoText(errno) + ")";
            ::close(fd);
            return r;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > maxBytes) {
            r.status = StoredRead::Status::Refused;
            r.problem = tooLarge;
            ::close(fd);
            return r;
        }
    }
    ::close(fd);
    // Set only after end of file was reached, so a read that failed halfway hands over no text.
    r.status = StoredRead::Status::Read;
    r.text = std::move(text);
    return r;
}

// Renames a damaged file to the first free ".damaged-N" name and returns words for the caller's
// message, on success and on failure alike. A file that replaced the one read has another inode
// and is left alone.
std::string moveAside(const std::string& file, const StoredRead& read) {
    struct stat st {};
    if (read.status != StoredRead::Status::Read || ::stat(file.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_dev) != read.device ||
        static_cast<std::uint64_t>(st.st_ino) != read.inode)
        return "could not move it aside (it changed since it was read)";
    for (int n = 1; n <= 100000; ++n) {
        const std::string aside = file + ".damaged-" + std::to_string(n);
        struct stat taken {};
        // lstat also sees a link whose target is gone, so that name counts as taken. The test is
        // needed because rename would silently replace an earlier damaged copy.
        if (::lstat(aside.c_str(), &taken) == 0) continue;
        // ENOENT alone means that the name is free; after any other error that is unknown, so the
        // search stops.
        if (errno != ENOENT) return "could not move it aside (" + errnoText(errno) + ")";
        if (std::rename(file.c_str(), aside.c_str()) != 0)
            return "could not move it aside (" + errnoText(errno) + ")";
        return "moved aside to " + quotedPath(aside);
    }
    return "could not move it aside (no free name)";
}

// Removes what interrupted saves of this file left in its folder. The PID in the name tells
// whether the writer may still be at work. Age is a second ground, because the PID of a dead
// writer may since have gone to another program.
void removeStaleTemporaries(const std::string& file,
                            const std::function<void(const std::string&)>& removed) {
    const std::string name = fileNameOf(file);
    const std::string folder = folderOf(file);
    const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
    for (const std::string& entry : listFolder(folder)) {
        const auto pid = temporaryPid(entry, name);
        if (!pid) continue;
        const std::string path = joinPath(folder, entry);
        struct stat st {};
        // A link or folder that happens to have such a name is left alone.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Older than one hour. A time stamp in the future gives a negative age and does not count
        // as old.
        const bool old = now - static_cast<std::int64_t>(st.st_mtime) > 3600;
        if (*pid == processId() || !processRuns(*pid) || old) {
            // The callback may be empty, and it hears just of files that are really gone.
            if (::unlink(path.c_str()) == 0 && removed) removed(path);
        }
    }
}

namespace {
// Ends the messages of failures up to and including the rename. The folder flush in commit leaves
// it out, because the new file is in place by then.
constexpr const char* kKept = "; the old file is kept";
}  // namespace

// A stream given up before commit leaves no temporary behind. After commit or fail fd_ is -1 and
// there is nothing to do.
StoredStream::~StoredStream() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(tmp_.c_str());
}

// err comes in as a value, so close and unlink cannot change the error that is reported. The
// stream is closed afterwards, and further writes return a "cannot write" message.
std::string StoredStream::fail(const std::string& what, int err) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(tmp_.c_str());
    return what + " " + quotedPath(tmp_) + " (" + errnoText(err) + ")" + kKept;
}

// Starts a new temporary and drops one still open from an earlier call. The file itself is not
// touched before commit.
std::string StoredStream::open(const std::string& file) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(tmp_.c_str());
    }
    file_ = file;
    // The temporary sits beside the file because rename cannot cross file systems. The PID keeps
    // copies of the game apart and is what temporaryPid looks for later.
    tmp_ = file + ".tmp-" + std::to_string(processId());
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fd_ = openRetry(tmp_.c_str(), flags, 0666);
    // Ours from an earlier save of this process that failed, or planted: either way not to be
    // written through. Unlinking removes a link, never its target.
    if (fd_ < 0 && errno == EEXIST && ::unlink(tmp_.c_str()) == 0)
        fd_ = openRetry(tmp_.c_str(), flags, 0666);
    if (fd_ < 0) return "cannot create " + quotedPath(tmp_) + " (" + errnoText(errno) + ")" + kKept;
    return {};
}

// Appends at the current position, so several calls build the file piece by piece. An error closes
// the stream and deletes the temporary.
std::string StoredStream::write(std::string_view bytes) {
    if (fd_ < 0) return "cannot write " + quotedPath(tmp_) + " (" + errnoText(EBADF) + ")" + kKept;
    if (const int err = writeAll(fd_, bytes); err != 0) return fail("cannot write", err);
    return {};
}

// Overwrites bytes already written and then returns to where writing had stopped. After 100 bytes,
// four bytes at offset 4 replace bytes 4 to 7, and the next write goes on at 100.
std::string StoredStream::writeAt(std::uint64_t offset, std::string_view bytes) {
    if (fd_ < 0) return "cannot write " + quotedPath(tmp_) + " (" + errnoText(EBADF) + ")" + kKept;
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end < 0 || ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
        return fail("cannot seek in", errno);
    if (const int err = writeAll(fd_, bytes); err != 0) return fail("cannot write", err);
    if (::lseek(fd_, end, SEEK_SET) < 0) return fail("cannot seek in", errno);
    return {};
}

// The order is what protects the old file: the data is flushed before the rename, so a crash
// cannot leave the name on a file whose content never reached the disk.
std::string StoredStream::commit() {
    if (fd_ < 0) return "cannot write " + quotedPath(tmp_) + " (" + errnoText(EBADF) + ")" + kKept;
    if (const int err = fsyncRetry(fd_); err != 0) return fail("cannot flush to disk", err);
    // Cleared before close, so neither a failure below nor the destructor closes the same
    // descriptor twice.
    const int fd = std::exchange(fd_, -1);
    // An interrupted close is not an error here, since the data was flushed just above.
    if (::close(fd) != 0 && errno != EINTR) {
        const int err = errno;
        ::unlink(tmp_.c_str());
        return "cannot close " + quotedPath(tmp_) + " (" + errnoText(err) + ")" + kKept;
    }
    // rename swaps the name in one step, so a reader finds either the old file or the new one,
    // never a part.
    if (std::rename(tmp_.c_str(), file_.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp_.c_str());
        return "cannot rename " + quotedPath(tmp_) + " over it (" + errnoText(err) + ")" + kKept;
    }
    // Make the rename itself durable.
    const std::string dir = folderOf(file_);
    const int dfd = openRetry(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = dfd < 0 ? errno : fsyncRetry(dfd);
    if (dfd >= 0) ::close(dfd);
    if (err == EINVAL || err == ENOTSUP) err = 0;  // file systems that cannot sync a folder
    // The rename cannot be taken back, so this message says that the new file is in place.
    if (err != 0)
        return "the new file is in place but folder " + quotedPath(dir) +
               " could not be flushed to disk (" + errnoText(err) + ")";
    return {};
}

// Creates missing folders and then replaces the file through a stream. An early return leaves the
// clean-up to that stream. No lock is taken here; updateStored holds one around the call.
std::string writeStored(const std::string& file, std::string_view bytes) {
    const std::string parent = parentPath(file);
    if (std::string why; !makeFolders(parent, why))
        return "cannot create folder " + quotedPath(parent) + " (" + why + ")" + kKept;
    StoredStream stream;
    if (std::string e = stream.open(file); !e.empty()) return e;
    if (std::string e = stream.write(bytes); !e.empty()) return e;
    return stream.commit();
}

// Locks the folder and not the file, because each save puts a new file under the name and a lock
// on the old one would no longer keep others out. If the folder cannot be opened, held_ is not
// set.
FolderLock::FolderLock(const std::string& folder) {
    fd_ = openRetry(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Another copy holds it for a save of milliseconds; one that stopped holding it (a copy
    // suspended in a debugger) must not stop this one for good.
#ifdef __wasi__
    held_ = true;  // the only copy: nobody to wait for
    return;
#else
    // 5000 tries with a pause of one millisecond make about five seconds before it gives up
    // without the lock.
    for (int attempt = 0; attempt < 5000; ++attempt) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        // Other errors, such as a file system without locks, would not pass with waiting.
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
#endif
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
}

// Locks, clears away leftovers and then reads, in that order. The lock is handed out through the
// argument, so the caller decides how long it lasts.
StoredRead openStored(const std::string& file, std::size_t maxBytes, std::optional<FolderLock>& lock,
                      Log* log) {
    // A folder that does not exist yet is not created just for reading; lock then stays as the
    // caller passed it.
    if (fileKind(folderOf(file)) == FileKind::Folder) lock.emplace(folderOf(file));
    removeStaleTemporaries(file, [log](const std::string& p) {
        if (log) log->info("removed " + quotedPath(p) + ", left by a save that did not finish");
    });
    return readStored(file, maxBytes);
}

// Reads the file, lets merge work out the new content and writes it, all within the life of one
// lock, so that another copy that takes the lock cannot save in between. Messages come back as
// text, and an empty one means success.
std::string updateStored(const std::string& file, std::size_t maxBytes, const StoredMerge& merge) {
    const std::string parent = parentPath(file);
    if (std::string why; !makeFolders(parent, why))
        return "cannot create folder " + quotedPath(parent) + " (" + why + ")";
    FolderLock lock(folderOf(file));
    const StoredRead now = readStored(file, maxBytes);
    // merge therefore sees a file that was read or one that is missing, never a refused one.
    if (now.status == StoredRead::Status::Refused)
        return "it " + now.problem + "; it is left as it is";
    std::string out;
    std::string error;
    // When merge declines, nothing is written and its error is the result.
    if (!merge(now, out, error)) return error;
    return writeStored(file, out);
}

}  // namespace rd
