// Fuzz target: the headless script parser. Any text either parses or is refused with a
// ScriptError; parsed actions come back sorted by time with their line numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto actions = rd::parseScript(text, "fuzz.txt");
        for (std::size_t i = 1; i < actions.size(); ++i)
            if (actions[i].time < actions[i - 1].time || actions[i].line <= 0) std::abort();
    } catch (const rd::ScriptError&) {
    }
    return 0;
}
