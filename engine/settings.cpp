// The settings store: see platform/settings.h.
#include "platform/settings.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/quote.h"
#include "engine/trace.h"
#include "platform/app.h"

namespace rd {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string quotedPath(const fs::path& p) { return quote(p.string()); }

// Copied into a string at once, since a later strerror call may overwrite the text it returned.
std::string errnoText(int err) { return std::strerror(err); }

/// Reads the whole file. Returns 0 on success, else the errno value (ENOENT: no file).
int readWholeFile(const fs::path& file, std::string& out) {
    int fd = -1;
    do {
        // A signal can interrupt the open before it completes; that is no failure, so it is tried
        // again.
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    // Reached only after a successful open, so a failed open leaves `out` as it was. A failed read
    // can leave part of the file in it.
    out.clear();
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before close, which may change errno.
            const int err = errno;
            ::close(fd);
            return err;
        }
        // Zero bytes means end of file; a short read just goes round the loop again.
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
}

/// Writes all of `data` to `fd`, retrying short writes and EINTR. 0 or the errno value.
int writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // should not happen for a regular file; do not spin
        // A write may take only part of the data: if 4096 of 10000 bytes are accepted, the next
        // round starts at byte 4096 with 5904 left.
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

/// Turns a 1-based byte count from the parser (the character it stopped at is the last one
/// read) into a 1-based line and column.
std::pair<std::size_t, std::size_t> lineColumn(std::string_view text, std::size_t byte) {
    std::size_t index = byte == 0 ? 0 : byte - 1;  // 0-based index of the offending character
    if (index > text.size()) index = text.size();  // end of input
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, index - lineStart + 1};
}

/// The parser's own explanation without its "[json.exception...] parse error at ...: " prefix.
std::string parseReason(const std::string& what) {
    const std::size_t column = what.find("column ");
    if (column != std::string::npos) {
        const std::size_t colon = what.find(": ", column);
        if (colon != std::string::npos) return what.substr(colon + 2);
    }
    // Without a column in the message, only the bracketed exception name is cut off; a text of
    // another shape is returned whole.
    const std::size_t bracket = what.find("] ");
    if (what.rfind("[json.exception", 0) == 0 && bracket != std::string::npos) return what.substr(bracket + 2);
    return what;
}

// The phrases carry their article because parse() puts them straight after "holds" or "the top
// level is".
const char* kindName(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::object: return "an object";
        case json::value_t::array: return "an array";
        case json::value_t::string: return "a string";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a floating-point number";
        case json::value_t::binary: return "binary data";
        case json::value_t::discarded: return "a discarded value";
    }
    return "an unknown value";
}

/// The PID of "<name>.tmp-PID" when `entry` is exactly that: decimal digits, no leading zero.
std::optional<pid_t> temporaryPid(const std::string& entry, const std::string& name) {
    const std::string prefix = name + ".tmp-";
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return {};
    const char* first = entry.data() + prefix.size();
    const char* last = entry.data() + entry.size();
    if (*first == '0') return {};
    pid_t pid = 0;
    const auto [ptr, ec] = std::from_chars(first, last, pid);
    // from_chars accepts a minus sign and stops at the first character that is not a digit, so the
    // sign of the result and the end position are both checked. With the name "settings.json",
    // "settings.json.tmp-123" gives 123, while "settings.json.tmp-12x" and "settings.json.tmp--5"
    // give nothing. A number too large for pid_t is refused through ec.
    if (ec != std::errc() || ptr != last || pid <= 0) return {};
    return pid;
}

// Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it exists
// but may not be signalled by this one, so it counts as running.
bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

// Accepts one flat object of integers and strings. On failure `out` may already hold the keys read
// before the bad one, so open() passes a local map and takes it over only on success.
bool Settings::parse(std::string_view text, Values& out, std::string& problem) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        const auto [line, column] = lineColumn(text, e.byte);
        problem = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                  printable(parseReason(e.what()));
        return false;
    }
    if (!doc.is_object()) {
        problem = std::string("the top level is ") + kindName(doc) + ", not an object";
        return false;
    }
    for (const auto& [key, value] : doc.items()) {
        // The unsigned test has to come before the integer test, because is_number_integer() is
        // also true for unsigned values. The parser stores non-negative integers as unsigned, so
        // the signed branch below handles the negative ones.
        if (value.is_string()) {
            out.insert_or_assign(key, value.get<std::string>());
        } else if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            // 2147483647 is the largest value accepted where int has 32 bits; 2147483648 refuses
            // the whole document instead of wrapping to a negative number.
            if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
                problem = "key " + quote(key) + " holds " + std::to_string(v) + ", which does not fit in an int";
                return false;
            }
            out.insert_or_assign(key, static_cast<int>(v));
        } else if (value.is_number_integer()) {
            const auto v = value.get<std::int64_t>();
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                problem = "key " + quote(key) + " holds " + std::to_string(v) + ", which does not fit in an int";
                return false;
            }
            out.insert_or_assign(key, static_cast<int>(v));
        } else {
            // Floating-point numbers end here too, even whole ones: 1.0 is refused, 1 is accepted.
            problem = "key " + quote(key) + " holds " + kindName(value) + ", not an integer or a string";
            return false;
        }
    }
    return true;
}

// Clears up the ".tmp-PID" files that save() leaves behind when its process dies before the
// rename.
void Settings::removeStaleTemporaries() {
    const std::string name = file_.filename().string();
    const fs::path dir = file_.parent_path().empty() ? fs::path(".") : file_.parent_path();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // A directory that cannot be listed, for example one not created yet, just means there is
    // nothing to clear.
    if (ec) return;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : it) {
        const auto pid = temporaryPid(entry.path().filename().string(), name);
        if (!pid) continue;
        std::error_code statError;
        // symlink_status does not follow links, so a symbolic link with a matching name is left
        // alone.
        if (!fs::is_regular_file(entry.symlink_status(statError)) || statError) continue;
        const auto written = entry.last_write_time(statError);
        if (statError) continue;
        const bool old = now - written > std::chrono::hours(1);
        // A file with this process's own PID is a leftover, since no save is under way while
        // open() runs. Another live PID protects its file for an hour only, because the system may
        // have given the number to an unrelated process since.
        if (*pid == ::getpid() || !processRuns(*pid) || old) {
            if (::unlink(entry.path().c_str()) == 0) {
                if (log_) log_->info("removed " + quotedPath(entry.path()) + ", left by a save that did not finish");
            }
        }
    }
}

void Settings::open(Log* log) {
    log_ = log;
    // With an empty path the store lives in memory only: nothing is read here, and save() succeeds
    // without writing.
    if (file_.empty()) return;
    values_.clear();
    dirty_ = false;
    try {
        removeStaleTemporaries();
        std::string text;
        const int err = readWholeFile(file_, text);
        if (err == ENOENT || err == ENOTDIR) return;  // no file yet: start empty

        std::string problem;
        // A file that exists but cannot be read is handled like one that cannot be parsed: it is
        // moved aside, so that a later save does not replace it.
        if (err != 0) {
            problem = "cannot be read (" + errnoText(err) + ")";
        } else {
            Values parsed;
            std::string why;
            if (parse(text, parsed, why)) {
                values_ = std::move(parsed);
                return;
            }
            problem = "is damaged (" + why + ")";
        }

        // Move the file aside, never over an earlier one.
        std::string message = "settings file " + quotedPath(file_) + " " + problem + "; ";
        bool moved = false;
        std::string moveError = "no free name";
        // Tries ".damaged-1", ".damaged-2" and so on up to the first unused name. Only a taken
        // name continues the loop; an attempted rename ends it whether or not it worked.
        for (int n = 1; n <= 100000; ++n) {
            fs::path aside = file_;
            aside += ".damaged-" + std::to_string(n);
            std::error_code ec;
            // The link itself is examined, so even a dangling symbolic link counts as a taken
            // name. rename would silently replace whatever is there.
            const auto st = fs::symlink_status(aside, ec);
            if (ec && ec != std::errc::no_such_file_or_directory) {
                moveError = ec.message();
                break;
            }
            if (fs::exists(st)) continue;
            if (std::rename(file_.c_str(), aside.c_str()) == 0) {
                message += "moved aside to " + quotedPath(aside);
                moved = true;
            } else {
                moveError = errnoText(errno);
            }
            break;
        }
        if (!moved) message += "could not move it aside (" + moveError + ")";
        message += "; starting with defaults";
        if (log_) log_->error(message);
    } catch (const std::exception& e) {
        // Drops anything already loaded, so that the store really starts with defaults as the
        // message says.
        values_.clear();
        if (log_) log_->error("settings file " + quotedPath(file_) + " could not be read (" + printable(e.what()) + "); starting with defaults");
    }
}

bool Settings::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

// Values are not converted: a key holding a string yields the fallback, even if its text is a
// number.
int Settings::getInt(std::string_view key, int fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const int* v = std::get_if<int>(&it->second)) return *v;
    return fallback;
}

std::string Settings::getString(std::string_view key, std::string_view fallback) const {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
    }
    return std::string(fallback);
}

void Settings::setInt(std::string_view key, int value) {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        // Replaces the value whatever its type was, so a key that held a string holds an int from
        // here on.
        it->second = value;
    } else {
        values_.emplace(std::string(key), value);
    }
    // Set even when the new value equals the old one, so saveIfChanged() will write the file
    // either way.
    dirty_ = true;
    if (trace_ && trace_->on()) trace_->event("setting").str("key", key).num("value", value);
}

void Settings::setString(std::string_view key, std::string_view value) {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        it->second = std::string(value);
    } else {
        values_.emplace(std::string(key), std::string(value));
    }
    dirty_ = true;
    if (trace_ && trace_->on()) trace_->event("setting").str("key", key).str("value", value);
}

void Settings::deleteKey(std::string_view key) {
    const auto it = values_.find(key);
    // Deleting a key that is not there changes nothing and so does not call for a save.
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
}

// Writes a temporary file, flushes it and renames it over the settings file, so that a reader
// finds either the complete old content or the complete new one. dirty_ is cleared only on
// success, which lets saveIfChanged() try again after a failure.
bool Settings::save() {
    if (file_.empty()) {
        dirty_ = false;
        return true;
    }
    fs::path tmp;
    bool tmpCreated = false;
    auto fail = [&](const std::string& what) {
        // The flag keeps this from unlinking a path that this call never managed to open.
        if (tmpCreated) ::unlink(tmp.c_str());
        if (log_) log_->error("could not save settings file " + quotedPath(file_) + ": " + what + "; the old file is kept");
        return false;
    };
    try {
        // Text that is not valid UTF-8 is written with U+FFFD in its place instead of failing.
        json doc = json::object();
        for (const auto& [key, value] : values_) {
            if (const int* v = std::get_if<int>(&value)) {
                doc[key] = *v;
            } else {
                doc[key] = std::get<std::string>(value);
            }
        }
        std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
        text += '\n';

        const fs::path parent = file_.parent_path();
        if (!parent.empty()) {
            std::error_code ec;
            fs::create_directories(parent, ec);
            if (ec) return fail("cannot create directory " + quotedPath(parent) + " (" + ec.message() + ")");
        }

        tmp = file_;
        // Placed next to the target because rename cannot cross file systems. The PID keeps two
        // processes from writing to the same temporary, and removeStaleTemporaries() recognises
        // this exact name pattern.
        tmp += ".tmp-" + std::to_string(::getpid());
        int fd = -1;
        do {
            fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return fail("cannot create " + quotedPath(tmp) + " (" + errnoText(errno) + ")");
        tmpCreated = true;

        int err = writeAll(fd, text);
        if (err != 0) {
            ::close(fd);
            return fail("cannot write " + quotedPath(tmp) + " (" + errnoText(err) + ")");
        }
        // Has to come before the rename: otherwise a crash could leave the new name in place with
        // its contents not yet on disk.
        err = fsyncRetry(fd);
        if (err != 0) {
            ::close(fd);
            return fail("cannot flush " + quotedPath(tmp) + " to disk (" + errnoText(err) + ")");
        }
        // On Linux the descriptor is already released when close reports EINTR, so it is neither
        // retried nor treated as a failure. Other errors can still report lost data.
        if (::close(fd) != 0 && errno != EINTR) {
            return fail("cannot close " + quotedPath(tmp) + " (" + errnoText(errno) + ")");
        }
        if (std::rename(tmp.c_str(), file_.c_str()) != 0) {
            return fail("cannot rename " + quotedPath(tmp) + " over it (" + errnoText(errno) + ")");
        }
        // From here on the temporary name no longer exists, so fail() must not try to remove it.
        tmpCreated = false;  // it is the settings file now

        // Make the rename itself durable.
        const fs::path dir = parent.empty() ? fs::path(".") : parent;
        int dfd = -1;
        do {
            dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (dfd < 0 && errno == EINTR);
        if (dfd < 0) {
            err = errno;
        } else {
            err = fsyncRetry(dfd);
            ::close(dfd);
            if (err == EINVAL || err == ENOTSUP) err = 0;  // file systems that cannot sync a directory
        }
        if (err != 0) {
            if (log_) {
                log_->error("settings file " + quotedPath(file_) + " was written but directory " + quotedPath(dir) +
                            " could not be flushed to disk (" + errnoText(err) + "); will save again");
            }
            // The new content is in place but might not survive a power loss, so dirty_ stays as
            // it was and the save counts as failed.
            return false;
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    dirty_ = false;
    if (trace_ && trace_->on()) trace_->event("settings_save");
    return true;
}

// Returns true when there was nothing to write, so false always means that a save was tried and
// failed.
bool Settings::saveIfChanged() { return dirty_ ? save() : true; }

std::filesystem::path Settings::defaultFile() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty or relative XDG_DATA_HOME is treated as unset, so that the location does not depend
    // on the working directory.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "rangeday" / "settings.json";
    const char* home = std::getenv("HOME");
    // With HOME set to /home/user this gives /home/user/.local/share/rangeday/settings.json. If
    // HOME is missing or empty too, the file goes into the working directory.
    if (home && *home) return fs::path(home) / ".local" / "share" / "rangeday" / "settings.json";
    return fs::path("./rangeday-settings.json");
}

}  // namespace rd
