// The settings store: see platform/settings.h.
#include "platform/settings.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "engine/base/json_parse.h"
#include "engine/base/quote.h"
#include "engine/base/stored_file.h"
#include "engine/core/trace.h"
#include "platform/app.h"

namespace rd {

namespace {

using json = nlohmann::json;

std::string quotedPath(const std::string& p) { return quote(p); }

/// Turns a 1-based byte count from the parser (the character it stopped at is the last one
/// read) into a 1-based line and column.
std::pair<std::size_t, std::size_t> lineColumn(std::string_view text, std::size_t byte) {
    std::size_t index = byte == 0 ? 0 : byte - 1;  // 0-based index of the offending character
    // A text that ends too early is reported one past its last character, and the clamp keeps the
    // loop below inside the view.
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
    // Messages without a column lose just the bracketed tag, and a text of some other shape comes
    // back whole.
    const std::size_t bracket = what.find("] ");
    if (what.rfind("[json.exception", 0) == 0 && bracket != std::string::npos) return what.substr(bracket + 2);
    return what;
}

// The words are made to fit after "holds" or "the top level is" in the messages of readValues.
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

/// How a settings text reads: its values, damaged (`problem` says where), or not read at all
/// (a number too large even for a double: `problem` holds the parser's message).
enum class Reading { Read, Damaged, Unreadable };

// Declared ahead because Settings::parse calls it before its body. The three results matter to
// open and save, which treat damaged and unreadable text differently.
Reading readValues(std::string_view text, Settings::Values& out, std::string& problem);

}  // namespace

// On false, out may already hold the keys that came before the one that was refused.
bool Settings::parse(std::string_view text, Values& out, std::string& problem) {
    return readValues(text, out, problem) == Reading::Read;
}

namespace {

// Adds to out without clearing it and stops at the first value that is neither a string nor an
// integer that fits. open and save therefore hand it an empty map and discard what a failed read
// left there.
Reading readValues(std::string_view text, Settings::Values& out, std::string& problem) {
    json doc;
    if (JsonParseError e; !parseJson(text, doc, e)) {
        if (!e.hasPosition) {
            // The message stays unescaped here; open and save pass it through printable before it
            // reaches the log.
            problem = e.what;
            return Reading::Unreadable;
        }
        const auto [line, column] = lineColumn(text, e.byte);
        problem = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                  printable(parseReason(e.what));
        return Reading::Damaged;
    }
    if (!doc.is_object()) {
        problem = std::string("the top level is ") + kindName(doc) + ", not an object";
        return Reading::Damaged;
    }
    for (const auto& [key, value] : doc.items()) {
        if (value.is_string()) {
            // A key already in out is overwritten, whatever type it held.
            out.insert_or_assign(key, value.get<std::string>());
        } else if (value.is_number_unsigned()) {
            // is_number_integer is true for unsigned values as well, so they are taken first.
            // Otherwise a number above the int64 range would turn negative on conversion.
            // 2147483648 is refused here, one more than a 32-bit int holds.
            const auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
                problem = "key " + quote(key) + " holds " + std::to_string(v) + ", which does not fit in an int";
                return Reading::Damaged;
            }
            out.insert_or_assign(key, static_cast<int>(v));
        } else if (value.is_number_integer()) {
            // Just negative numbers are left for this branch when the document comes from parsed
            // text, since the parser stores the others as unsigned.
            const auto v = value.get<std::int64_t>();
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                problem = "key " + quote(key) + " holds " + std::to_string(v) + ", which does not fit in an int";
                return Reading::Damaged;
            }
            out.insert_or_assign(key, static_cast<int>(v));
        } else {
            // 1.0 lands here too: the parser makes it a floating-point number, and it is not
            // rounded to an int.
            problem = "key " + quote(key) + " holds " + kindName(value) + ", not an integer or a string";
            return Reading::Damaged;
        }
    }
    return Reading::Read;
}

}  // namespace

// Drops what was in memory and loads the file again, so changes not yet saved are lost. With no
// file name it sets just the log and keeps the values. After a missing, damaged or unreadable file
// the store is empty and usable.
void Settings::open(Log* log) {
    log_ = log;
    if (file_.empty()) return;
    values_.clear();
    touched_.clear();
    refusal_.clear();
    dirty_ = false;
    // Under the lock: a damaged file is moved aside only while no other copy saves.
    std::optional<FolderLock> lock;
    // openStored fills lock, which lives until open returns and so still covers the handling of a
    // damaged file below.
    const StoredRead read = openStored(file_, kMaxSettingsBytes, lock, log_);
    if (read.status == StoredRead::Status::Missing) return;  // no file yet: start empty
    if (read.status == StoredRead::Status::Refused) {
        // Keeping the text in refusal_ is what makes each later save return false until the store
        // is opened again, so a file that was never read is not overwritten.
        refusal_ =
            "settings file " + quotedPath(file_) + " " + read.problem +
            "; it is neither read nor replaced (move it away, or name another with --settings)";
        if (log_) log_->error(refusal_);
        return;
    }
    Values parsed;
    std::string why;
    switch (readValues(read.text, parsed, why)) {
        case Reading::Read:
            // Moved in only after the whole text was accepted, so values_ never holds half a file.
            values_ = std::move(parsed);
            return;
        case Reading::Damaged:
            if (log_)
                log_->error("settings file " + quotedPath(file_) + " is damaged (" + why + "); " +
                            moveAside(file_, read) + "; starting with defaults");
            return;
        // The file stays where it is. A later save reads it again and fails for the same reason
        // while its text is unchanged.
        case Reading::Unreadable:
            if (log_)
                log_->error("settings file " + quotedPath(file_) + " could not be read (" +
                            printable(why) + "); starting with defaults");
            return;
    }
}

bool Settings::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

// A key that holds a string counts as absent: "5" in quotes gives the fallback and is not
// converted.
int Settings::getInt(std::string_view key, int fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const int* v = std::get_if<int>(&it->second)) return *v;
    return fallback;
}

// Returns a copy, so the result stays valid after the key is changed or deleted.
std::string Settings::getString(std::string_view key, std::string_view fallback) const {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
    }
    return std::string(fallback);
}

// Replaces a value of either type. The key counts as changed even when the value is the same as
// before, so saveIfChanged will write.
void Settings::setInt(std::string_view key, int value) {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        it->second = value;
    } else {
        values_.emplace(std::string(key), value);
    }
    touch(key);
    if (trace_ && trace_->on()) trace_->event("setting").str("key", key).num("value", value);
}

void Settings::setString(std::string_view key, std::string_view value) {
    // Looking up by view first means that a key string is built just for a new entry.
    const auto it = values_.find(key);
    if (it != values_.end()) {
        it->second = std::string(value);
    } else {
        values_.emplace(std::string(key), std::string(value));
    }
    touch(key);
    if (trace_ && trace_->on()) trace_->event("setting").str("key", key).str("value", value);
}

void Settings::deleteKey(std::string_view key) {
    const auto it = values_.find(key);
    // Deleting a key that is not here records nothing, so if another copy has saved that key
    // meanwhile, it survives the next save.
    if (it == values_.end()) return;
    values_.erase(it);
    touch(key);
}

// touched_ collects the keys set or deleted since the last open or successful save. save needs it
// to tell this run's changes from values that were merely loaded.
void Settings::touch(std::string_view key) {
    if (touched_.find(key) == touched_.end()) touched_.emplace(key);
    dirty_ = true;
}

// Lays this run's changes over what the file holds now, not over what it held at open. If this run
// set one key and another copy has since saved a different one, both end up in the file. The read,
// the merge and the write happen inside updateStored.
bool Settings::save() {
    // Without a file the settings live in memory alone, and saving them counts as success.
    if (file_.empty()) {
        dirty_ = false;
        return true;
    }
    if (!refusal_.empty()) return false;  // reported when it was opened
    // Declared outside the callback because it becomes values_ once the write has succeeded.
    Values merged;
    const std::string error = updateStored(
        file_, kMaxSettingsBytes, [&](const StoredRead& now, std::string& out, std::string& error) {
            merged.clear();
            // A missing file leaves merged empty. A refused one never gets here, since
            // updateStored returns before it calls the merge.
            if (now.status == StoredRead::Status::Read) {
                std::string why;
                const Reading reading = readValues(now.text, merged, why);
                if (reading == Reading::Unreadable) {
                    error = printable(why);
                    // Returning false leaves the file untouched, and updateStored hands the text
                    // in error back as its own result.
                    return false;
                }
                if (reading == Reading::Damaged) {
                    // Damaged since it was read (or written by something else): kept aside, not
                    // merged.
                    merged.clear();
                    if (log_)
                        log_->error("settings file " + quotedPath(file_) + " is damaged (" + why +
                                    "); " + moveAside(file_, now) +
                                    "; saving this run's settings in its place");
                }
            }
            // Untouched keys are not copied, so for them the file wins: one that another copy
            // changed or removed stays that way.
            for (const auto& [key, value] : values_)
                if (touched_.count(key)) merged.insert_or_assign(key, value);
            // A touched key that is no longer in values_ was deleted in this run, so it must go
            // from the file's values too.
            for (const std::string& key : touched_)
                if (values_.find(key) == values_.end()) merged.erase(key);
            // Text that is not valid UTF-8 is written with U+FFFD in its place instead of failing.
            json doc = json::object();
            for (const auto& [key, value] : merged) {
                if (const int* v = std::get_if<int>(&value)) {
                    doc[key] = *v;
                } else {
                    doc[key] = std::get<std::string>(value);
                }
            }
            out = doc.dump(2, ' ', false, json::error_handler_t::replace);
            out += '\n';
            return true;
        });
    // touched_ and dirty_ are kept, so the next saveIfChanged tries again. This is also the way
    // out when the new file is in place but its folder could not be flushed.
    if (!error.empty()) {
        if (log_) log_->error("could not save settings file " + quotedPath(file_) + ": " + error);
        return false;
    }
    // Takes in what other copies saved as well, so getters may return new values for keys this run
    // never set.
    values_ = std::move(merged);
    touched_.clear();
    dirty_ = false;
    if (trace_ && trace_->on()) trace_->event("settings_save");
    return true;
}

bool Settings::saveIfChanged() { return dirty_ ? save() : true; }

// Tries the XDG data folder, then HOME, then the current folder. An XDG_DATA_HOME that is empty or
// relative is skipped as if it were not set.
std::string Settings::defaultFile() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && isAbsolutePath(xdg)) return joinPath(xdg, "rangeday/settings.json");
    const char* home = std::getenv("HOME");
    if (home && *home) return joinPath(home, ".local/share/rangeday/settings.json");
    return "./rangeday-settings.json";
}

}  // namespace rd
