// Parsing JSON text without exceptions, keeping the parser's own account of what is wrong.
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace rd {

/// Why a text is not JSON, as the parser words it.
struct JsonParseError {
    /// A syntax error at `byte`; otherwise a number too large even for a double, which the parser
    /// reports without a position.
    bool hasPosition = false;
    /// 1-based: the character the parser stopped at is the last one it read.
    std::size_t byte = 0;
    /// The parser's message, with its "[json.exception...]" prefix.
    std::string what;
};

/// Parses `text` into `out`; false with `error` set when it is not JSON.
bool parseJson(std::string_view text, nlohmann::json& out, JsonParseError& error);

}  // namespace rd
