// The comfort options' lines in the window's file: see desktop/comfort_options.h.
#include "desktop/comfort_options.h"

#include <filesystem>
#include <charconv>
#include <sstream>
#include <string>
#include <system_error>

#include "engine/base/quote.h"
#include "engine/base/stored_file.h"

namespace rd {

namespace {

const char* onOff(bool on) {
    return on ? "on" : "off";
}

/// The shortest text that reads back to the same float.
std::string shortest(float value) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(value);
}

}  // namespace

namespace {

enum OptionLine { kNoOption, kReducedFlashing, kNoShake, kAcoustic, kBadOption };

/// Reads one line after the window's place into `o`: which option it set, kNoOption for a
/// blank line, kBadOption when it cannot be read (`o` unchanged).
OptionLine readOption(const std::string& line, ComfortOptions& o) {
    std::istringstream words(line);
    std::string key, value, rest;
    if (!(words >> key)) return kNoOption;
    if (key == "acoustic") {
        // How much of the range's acoustic the mixer lets be heard, 0 (dry) to 1.
        float amount = -1.0f;
        if (!(words >> amount) || !(amount >= 0.0f && amount <= 1.0f) || (words >> rest))
            return kBadOption;
        o.acoustic = amount;
        return kAcoustic;
    }
    const bool known = key == "reduced-flashing" || key == "no-shake";
    if (!known || !(words >> value) || (value != "on" && value != "off") || (words >> rest))
        return kBadOption;
    (key == "no-shake" ? o.noShake : o.reducedFlashing) = value == "on";
    return key == "no-shake" ? kNoShake : kReducedFlashing;
}

}  // namespace

ComfortOptions ComfortOptions::read(const std::filesystem::path& file, std::ostream& err) {
    ComfortOptions o;
    // A refused file (a folder, a pipe...) is WindowPlace::read's to report: the options
    // start at their defaults.
    const StoredRead stored = readStored(file, kMaxSmallStoredBytes);
    std::istringstream in(stored.text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        if (++number == 1) continue;  // the window's place
        if (readOption(line, o) == kBadOption) {
            std::string key;
            std::istringstream(line) >> key;
            const bool acoustic = key == "acoustic";
            err << "rangeday: " << printable(file.string()) << ":" << number
                << (acoustic
                        ? ": expected \"acoustic\" and a number from 0 to 1; the line is left out\n"
                        : ": expected \"reduced-flashing on|off\", \"no-shake on|off\" or "
                          "\"acoustic N\"; the line is "
                          "left out\n");
        }
    }
    o.stored_ = {o.reducedFlashing, o.noShake, o.acoustic};
    return o;
}

bool ComfortOptions::write(const std::filesystem::path& file, std::ostream& err) {
    ComfortOptions merged;
    const std::string error = updateStored(
        file, kMaxSmallStoredBytes, [&](const StoredRead& now, std::string& out, std::string&) {
            // The file as it is now: another window may have changed an option since this one
            // read it. The options changed here win; the others, and the place, are the file's.
            std::istringstream in(now.text);
            std::string place, line;
            std::getline(in, place);
            ComfortOptions there = *this;
            bool seen[kBadOption] = {};
            while (std::getline(in, line))
                if (const OptionLine got = readOption(line, there); got != kBadOption)
                    seen[got] = true;
            merged = *this;
            if (reducedFlashing == stored_.reducedFlashing && seen[kReducedFlashing])
                merged.reducedFlashing = there.reducedFlashing;
            if (noShake == stored_.noShake && seen[kNoShake]) merged.noShake = there.noShake;
            if (acoustic == stored_.acoustic && seen[kAcoustic]) merged.acoustic = there.acoustic;
            std::ostringstream text;
            text << place << '\n'
                 << "reduced-flashing " << onOff(merged.reducedFlashing) << '\n'
                 << "no-shake " << onOff(merged.noShake) << '\n'
                 << "acoustic " << shortest(merged.acoustic) << '\n';
            out = text.str();
            return true;
        });
    if (!error.empty()) {
        err << "rangeday: cannot write " << quote(file.string()) << " (" << error
            << "); the comfort options are not kept\n";
        return false;
    }
    reducedFlashing = merged.reducedFlashing;
    noShake = merged.noShake;
    acoustic = merged.acoustic;
    stored_ = {reducedFlashing, noShake, acoustic};
    return true;
}

}  // namespace rd
