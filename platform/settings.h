// The settings store: persistent ints and texts by key.
//
// Values live in memory and reach the file on save(), which writes a new file, flushes it to
// disk and renames it over the old one, so a crash during a save leaves either the old file or
// the new one, never half of one. Values set but not saved are saved when the application pauses
// or quits. A damaged file is reported, moved aside (kept as "<file>.damaged-N") and the store
// starts empty.
//
// File format: one JSON object; ints are JSON integers, texts JSON strings.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace rd {

class Trace;
class Log;

class Settings {
public:
    using Value = std::variant<int, std::string>;

    /// Without a file nothing is ever written (tests).
    Settings() = default;
    explicit Settings(std::filesystem::path file) : file_(std::move(file)) {}

    /// Reads the file if there is one. Reports a damaged file through `log` and moves it aside.
    void open(Log* log);

    bool hasKey(std::string_view key) const;
    int getInt(std::string_view key, int fallback = 0) const;
    std::string getString(std::string_view key, std::string_view fallback = {}) const;
    void setInt(std::string_view key, int value);
    void setString(std::string_view key, std::string_view value);
    void deleteKey(std::string_view key);

    /// Writes every value to the file (atomically); false, with an error logged, on failure.
    bool save();
    /// Saves only when something changed since the last save.
    bool saveIfChanged();
    bool dirty() const { return dirty_; }

    const std::filesystem::path& file() const { return file_; }
    const std::map<std::string, Value, std::less<>>& values() const { return values_; }

    void attachTrace(Trace* trace) { trace_ = trace; }

    /// The default file: $XDG_DATA_HOME/rangeday/settings.json, else
    /// ~/.local/share/rangeday/settings.json.
    static std::filesystem::path defaultFile();

private:
    std::filesystem::path file_;
    std::map<std::string, Value, std::less<>> values_;
    Trace* trace_ = nullptr;
    Log* log_ = nullptr;
    bool dirty_ = false;
};

}  // namespace rd
