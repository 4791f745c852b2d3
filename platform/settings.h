// The settings store: persistent ints and texts by key.
//
// Values live in memory and reach the file on save(), through the one writer of stored files
// (engine/base/stored_file.h): a new file, flushed to disk and renamed over the old one, so a crash
// during a save leaves either the old file or the new one, never half of one. Values set but
// not saved are saved when the application pauses or quits.
//
// Another copy of the game may save the same file meanwhile. A save locks the folder, reads
// the file as it is then and merges: the keys this store set or deleted since it last read or
// saved the file take this store's value (or stay deleted); every other key is the file's, as
// the other copy left it. After the save the store holds what it wrote. So two copies saving
// different keys both keep theirs; for a key both changed, the later save wins.
//
// A damaged file (it reads, but not as settings) is reported, moved aside (kept as
// "<file>.damaged-N") and the store starts empty. Anything else in its place (a folder, a named
// pipe, a device, a file larger than kMaxSettingsBytes, one that cannot be read) is refused:
// reported in one line, never read, moved or replaced, and refusal() says so; the front ends
// then stop with status 2.
//
// A save that was cut short (a crash or a kill between writing and renaming) leaves
// "<file>.tmp-PID" beside the file. open() removes those of this file whose PID is no running
// process, or that are older than an hour whatever their PID says (a save takes milliseconds;
// an hour old means the PID has been reused). A newer one of a running process is another
// copy of the game saving right now and is left alone. Other files are never touched.
//
// File format: one JSON object; ints are JSON integers, texts JSON strings.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace rd {

class Trace;
class Log;

class Settings {
public:
    using Value = std::variant<int, std::string>;
    using Values = std::map<std::string, Value, std::less<>>;

    /// Without a file nothing is ever written (tests).
    Settings() = default;
    explicit Settings(std::string file) : file_(std::move(file)) {}

    /// Reads the file if there is one. Reports a damaged file through `log` and moves it aside.
    void open(Log* log);
    /// Why the file was refused (the line already logged), empty when it was not. A refused
    /// file is never saved over.
    const std::string& refusal() const { return refusal_; }

    bool hasKey(std::string_view key) const;
    int getInt(std::string_view key, int fallback = 0) const;
    std::string getString(std::string_view key, std::string_view fallback = {}) const;
    void setInt(std::string_view key, int value);
    void setString(std::string_view key, std::string_view value);
    void deleteKey(std::string_view key);

    /// Merges the values onto the file as it is now and writes it (atomically); false, with an
    /// error logged, on failure.
    bool save();
    /// Saves only when something changed since the last save.
    bool saveIfChanged();
    bool dirty() const { return dirty_; }

    const std::string& file() const { return file_; }
    const Values& values() const { return values_; }

    void attachTrace(Trace* trace) { trace_ = trace; }

    /// Reads the file format from bytes, without touching the file system: true with `out`
    /// filled, or false with `problem` set to one line saying what is wrong and where (text
    /// from the bytes comes escaped).
    static bool parse(std::string_view text, Values& out, std::string& problem);

    /// The default file: $XDG_DATA_HOME/rangeday/settings.json, else
    /// ~/.local/share/rangeday/settings.json.
    static std::string defaultFile();

private:
    void touch(std::string_view key);

    std::string file_;
    Values values_;
    std::set<std::string, std::less<>>
        touched_;  // keys set or deleted since the file was read or saved
    std::string refusal_;
    Trace* trace_ = nullptr;
    Log* log_ = nullptr;
    bool dirty_ = false;
};

}  // namespace rd
