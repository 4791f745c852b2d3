// Mutations for the scene target that byte-level ones almost never make within minutes: an
// object of a list wrapped in up to thousands of levels of "children" (every bracket matched,
// so the text still parses and the loader sees the depth), and a number replaced by one at or
// beyond the edge of what int and float hold. Otherwise libFuzzer's own mutations run.
// Linked into the fuzz target only: the replay of saved inputs needs no mutator.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

/// Offsets of the objects that are items of a list ('{' after '[' or ','), outside strings.
std::vector<std::size_t> listItemObjects(const std::string& s) {
    std::vector<std::size_t> out;
    bool inString = false;
    char last = 0;  // last character outside strings and white space
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        if (c == '{' && (last == '[' || last == ',')) out.push_back(i);
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') last = c;
    }
    return out;
}

/// One past the bracket that closes the one at `open`; npos when unbalanced.
std::size_t closing(const std::string& s, std::size_t open) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = open; i < s.size(); ++i) {
        const char c = s[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') ++depth;
        else if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    }
    return std::string::npos;
}

bool nest(std::string& s, std::size_t maxSize, std::minstd_rand& rng) {
    const std::vector<std::size_t> items = listItemObjects(s);
    if (items.empty()) return false;
    const std::size_t at = items[rng() % items.size()];
    const std::size_t end = closing(s, at);
    if (end == std::string::npos) return false;
    static const std::string open = "{\"name\":\"n\",\"children\":[";
    static const std::string close = "]}";
    const std::size_t room = maxSize > s.size() ? (maxSize - s.size()) / (open.size() + close.size()) : 0;
    std::size_t levels = std::size_t{1} << (rng() % 15);  // 1 to 16384
    if (levels > room) levels = room;
    if (levels == 0) return false;
    std::string prefix;
    std::string suffix;
    prefix.reserve(levels * open.size());
    suffix.reserve(levels * close.size());
    for (std::size_t i = 0; i < levels; ++i) {
        prefix += open;
        suffix += close;
    }
    s.insert(end, suffix);
    s.insert(at, prefix);
    return true;
}

bool extremeNumber(std::string& s, std::size_t maxSize, std::minstd_rand& rng) {
    static const char* const kNumbers[] = {
        "1e300", "-1e300", "1e-300", "3.5e38", "-3.5e38", "1e39", "1.7976931348623157e308", "0", "-0", "-1",
        "2147483647", "2147483648", "-2147483649", "4294967296", "9223372036854775807",
        "9223372036854775808", "-9223372036854775809", "18446744073709551616", "99999999999999999999999"};
    // [begin, end) of each number outside strings; mostly those that are a field's value, as
    // those mean a count, a speed or a duration (list items are mostly coordinates).
    const bool fieldsOnly = rng() % 4 != 0;
    std::vector<std::pair<std::size_t, std::size_t>> numbers;
    bool inString = false;
    char last = 0;  // last character outside strings and white space
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t j = i + 1;
            while (j < s.size() && std::strchr("0123456789.eE+-", s[j])) ++j;
            if (!fieldsOnly || last == ':') numbers.emplace_back(i, j);
            i = j - 1;
            last = '0';
            continue;
        }
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') last = c;
    }
    if (numbers.empty()) return false;
    const auto [begin, end] = numbers[rng() % numbers.size()];
    const std::string with = kNumbers[rng() % (sizeof kNumbers / sizeof kNumbers[0])];
    if (s.size() - (end - begin) + with.size() > maxSize) return false;
    s.replace(begin, end - begin, with);
    return true;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    std::minstd_rand rng(seed);
    const unsigned pick = rng() % 8;
    if (pick < 2) {
        std::string s(reinterpret_cast<const char*>(data), size);
        const bool changed = pick == 0 ? nest(s, maxSize, rng) : extremeNumber(s, maxSize, rng);
        if (changed) {
            std::memcpy(data, s.data(), s.size());
            return s.size();
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
