/*
 * Turns a played run into script text, one whole line per stream write. Frame lengths are held
 * back and merged while they repeat; a comment, an action or a flush first writes out the held
 * run, so lines keep the order of the calls. Number formatting is built to survive being read
 * back, and trace lines are searched for the few events a replay has to match. The writer keeps a
 * reference to its stream, which must outlive it.
 */
#include "app/script_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "engine/base/decimal.h"

namespace rd {

// Negative times become "0". The remainder is padded to nine digits before its trailing zeros go:
// 1050000000 leaves 50000000, padded to "050000000", trimmed to "05", giving "1.05".
std::string formatNs(std::int64_t ns) {
    if (ns < 0) ns = 0;
    std::string s = std::to_string(ns / 1'000'000'000);
    std::int64_t part = ns % 1'000'000'000;
    if (part == 0) return s;
    std::string digits = std::to_string(part);
    digits.insert(0, 9 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    return s + "." + digits;
}

std::string formatFloat(float value) {
    if (value == 0.0f || !std::isfinite(value)) return "0";  // "-0" reads back as 0 anyway
    std::array<char, 128> buf{};
    // The script reads decimals through a double narrowed to float: check that route, and
    // spend more digits in the rare case where the shortest text rounds the other way.
    for (int precision = -1; precision <= 60; precision = precision < 0 ? 9 : precision + 3) {
        // Precision -1 asks for the shortest text; after that come 9, 12 and so on up to 60
        // decimals. The largest float has 39 whole digits, so even 60 decimals fit the buffer.
        const auto [end, ec] = precision < 0
                                   ? std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed)
                                   : std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                                                   precision);
        if (ec != std::errc()) continue;
        double back = 0.0;
        parseDecimal(std::string_view(buf.data(), static_cast<std::size_t>(end - buf.data())), back, kFixedDecimal);
        if (static_cast<float>(back) == value) return std::string(buf.data(), end);
    }
    return std::to_string(value);
}

std::string Delivery::text() const { return kind == Kind::Loaded ? "loaded " + name : "answer " + op + " " + name; }

namespace {

/// The value of a string field `"key":"value"` of a trace line, when it has no escapes.
std::optional<std::string_view> stringField(std::string_view line, std::string_view key) {
    // The quotes and colon are part of the search, so a longer key that ends the same way does not
    // match.
    std::string pattern = "\"";
    pattern += key;
    pattern += "\":\"";
    const std::size_t at = line.find(pattern);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t begin = at + pattern.size();
    const std::size_t end = line.find('"', begin);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view value = line.substr(begin, end - begin);
    // An escaped quote ends the value early but leaves its backslash behind, so such a value is
    // rejected here too.
    if (value.empty() || value.find('\\') != std::string_view::npos) return std::nullopt;
    return value;
}

// A space would split the name into two words and a '#' would start a comment in the script.
bool plain(std::string_view name) {
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.'))
            return false;
    return !name.empty();
}

}  // namespace

std::optional<Delivery> deliveryIn(std::string_view line) {
    const auto ev = stringField(line, "ev");
    if (!ev) return std::nullopt;
    if (*ev == "scene_loaded") {
        const auto name = stringField(line, "name");
        if (!name || !plain(*name)) return std::nullopt;
        return Delivery{Delivery::Kind::Loaded, std::string(*name), {}};
    }
    if (*ev == "ads") {
        const auto op = stringField(line, "op");
        const auto unit = stringField(line, "unit");
        if (!op || !unit || !plain(*unit)) return std::nullopt;
        if (*op != "interstitial_loaded" && *op != "interstitial_failed" && *op != "banner_loaded" &&
            *op != "banner_failed")
            return std::nullopt;
        return Delivery{Delivery::Kind::Answer, std::string(*unit), std::string(*op)};
    }
    return std::nullopt;
}

void ScriptWriter::line(const std::string& text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void ScriptWriter::comment(std::string_view text) {
    endRun();
    line("# " + std::string(text) + '\n');
}

void ScriptWriter::action(std::int64_t timeNs, std::string_view action, std::string_view note) {
    endRun();
    std::string text = "at " + formatNs(timeNs) + ' ' + std::string(action);
    if (!note.empty()) text += "  # " + std::string(note);
    line(text + '\n');
}

// Lengths 16666667, 16666667, 20000000 from time 0 give "at 0 frame 0.016666667 2" once the third
// arrives. Only the first frame's start is kept, so frames must follow one another without gaps.
void ScriptWriter::frame(std::int64_t previousNs, std::int64_t lengthNs) {
    if (runCount_ > 0 && lengthNs == runLengthNs_) {
        ++runCount_;
        return;
    }
    endRun();
    runStartNs_ = previousNs;
    runLengthNs_ = lengthNs;
    runCount_ = 1;
}

void ScriptWriter::endRun() {
    if (runCount_ == 0) return;
    std::string text = "at " + formatNs(runStartNs_) + " frame " + formatNs(runLengthNs_);
    if (runCount_ > 1) text += ' ' + std::to_string(runCount_);
    line(text + '\n');
    // Zero marks that nothing is pending, so the old length cannot match the next frame.
    runCount_ = 0;
}

// Call this last, or a held run never reaches the stream. An equal frame afterwards starts a new
// line.
void ScriptWriter::flush() {
    endRun();
    out_.flush();
}

}  // namespace rd
