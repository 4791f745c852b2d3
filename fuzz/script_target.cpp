// Fuzz target: the headless script parser. Any text either parses or is refused with an
// error of one clean line; parsed actions come back sorted by time with their line numbers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/script.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const rd::ParsedScript parsed = rd::parseScript(text, "fuzz.txt");
    if (!parsed.error.empty()) {
        if (!parsed.actions.empty()) rd::fuzz::failWith("actions left beside a refusal");
        rd::fuzz::requireOneCleanLine(parsed.error, "the parser's message");
    }
    const auto& actions = parsed.actions;
    for (std::size_t i = 1; i < actions.size(); ++i)
        if (actions[i].time < actions[i - 1].time || actions[i].line <= 0)
            rd::fuzz::failWith("actions out of time order or without a line number");
    return 0;
}
