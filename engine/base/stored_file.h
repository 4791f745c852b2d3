// The game's stored files: the settings, the consent answers, the rate prompt's state, the
// window's place and comfort options, and the pictures it saves. Every one of them is read and
// written through here.
//
// Reading. A stored file is opened without blocking and read only when it is a regular file no
// larger than any the game writes of its kind: a named pipe, a device, a folder or a huge file
// in its place is refused (StoredRead::Refused, with a phrase saying why) and never read, moved
// or replaced. A link is followed for reading; a save replaces the link itself.
//
// Writing. writeStored() is the one writer: the bytes go to "<file>.tmp-PID" beside the file,
// made exclusively (it never follows a link planted there, nor writes into another's file),
// flushed to disk, renamed over the file, and the folder flushed, so the file is always either
// the old one or the new one whole. The folder is made when missing. A save cut short leaves
// the temporary, which removeStaleTemporaries() clears on a later start.
//
// Several copies of the game at once. Saves of files in one folder take that folder's lock
// (FolderLock: an advisory lock on the folder itself, held only while updateStored() reads the
// file as it is now, merges and writes) so two copies never write at once, and each save is a
// merge onto what the file holds at that moment: every kind keeps what this copy changed since
// it last read or wrote the file, and takes everything else from the file, so a key another copy
// saved meanwhile is kept. Each kind says how it merges (platform/settings.h, platform/consent.h,
// platform/rate_prompt.h, desktop/window_place.h, desktop/comfort_options.h). Reading needs no
// lock (a rename is atomic); openStored() takes it only so that a damaged file is moved aside
// while no other copy saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/files.h"

namespace rd {

class Log;

/// Largest stored files of each kind; anything larger is no file of the game's.
inline constexpr std::size_t kMaxSettingsBytes = 1 << 20;
inline constexpr std::size_t kMaxSmallStoredBytes = 64 << 10;  // consent, rate prompt, window

struct StoredRead {
    enum class Status { Read, Missing, Refused };
    Status status = Status::Missing;
    std::string text;     // Read: the whole file
    std::string problem;  // Refused: "is a named pipe, not a regular file", "cannot be read (...)"
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

/// Reads `file` whole when it is a regular file of at most `maxBytes`; a missing file (or a
/// missing folder on its way) is Missing.
StoredRead readStored(const std::string& file, std::size_t maxBytes);

/// Moves `file` aside to "<file>.damaged-N" (the first free N) when it is still the regular
/// file `read` got; call with the folder locked. Returns the phrase for the log line: "moved
/// aside to \"NAME\"" or "could not move it aside (WHY)".
std::string moveAside(const std::string& file, const StoredRead& read);

/// Removes "<file>.tmp-PID" files whose PID is no running process, is this one, or that are
/// more than an hour old (a save takes milliseconds; an hour old means the PID was reused).
/// Only regular files of exactly that name; `removed` hears of each one removed.
void removeStaleTemporaries(const std::string& file,
                            const std::function<void(const std::string&)>& removed);

/// Writes `bytes` as `file`, atomically and durably (see above). Empty on success, else one
/// line saying what failed, names quoted; a failure before the rename ends with "; the old
/// file is kept".
std::string writeStored(const std::string& file, std::string_view bytes);

/// A stored file too large to hold whole, written in pieces: the same temporary, flush and
/// rename as writeStored(), but the folder must be there already. Until commit() the file is
/// untouched; a stream dropped before it removes its temporary.
class StoredStream {
public:
    StoredStream() = default;
    ~StoredStream();
    StoredStream(const StoredStream&) = delete;
    StoredStream& operator=(const StoredStream&) = delete;

    /// Makes the temporary beside `file`. Each call returns empty on success, else one line
    /// as writeStored() gives it; after a failure the stream is closed.
    std::string open(const std::string& file);
    /// Appends.
    std::string write(std::string_view bytes);
    /// Writes over bytes already written, from `offset` (a header completed at the end).
    std::string writeAt(std::uint64_t offset, std::string_view bytes);
    /// Flushes the temporary to disk, renames it over the file and flushes the folder.
    std::string commit();
    bool isOpen() const { return fd_ >= 0; }

private:
    std::string fail(const std::string& what, int err);
    std::string file_;
    std::string tmp_;
    int fd_ = -1;
};

/// The write lock of a folder, held from construction to destruction. It waits a few seconds
/// at most for another copy of the game; a folder that cannot be locked (a file system without
/// locks) is written unlocked.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

/// A stored file read as the game starts: takes the folder's lock into `lock` (when the folder
/// is there), so that a damaged file can be moved aside while no other copy saves, removes the
/// temporaries left by saves that did not finish (each named through `log`, when given), and
/// reads the file.
StoredRead openStored(const std::string& file, std::size_t maxBytes,
                      std::optional<FolderLock>& lock, Log* log);

/// Fills `out` with the bytes to write given the file as it is now (never Refused); false,
/// with `error` set, to write nothing.
using StoredMerge =
    std::function<bool(const StoredRead& now, std::string& out, std::string& error)>;

/// A save: makes the folder, locks it, reads the file as it is now, merges and writes. Empty
/// on success, else one line saying what failed (a refused file included).
std::string updateStored(const std::string& file, std::size_t maxBytes,
                         const StoredMerge& merge);

}  // namespace rd
