/*
 * Runs the library's event parser over the text and builds a tree in a local document, which
 * replaces the caller's only after the whole text has parsed. When the parser refuses, the handler
 * stores its message and, for a syntax error, the byte.
 */
#include "engine/base/json_parse.h"

#include <nlohmann/json.hpp>
#include <type_traits>

namespace rd {

namespace {

using json = nlohmann::json;

/// The parser's own tree builder, told not to throw, with its refusal recorded instead.
class Builder : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    Builder(json& root, JsonParseError& error) : json_sax_dom_parser(root, false), error_(error) {}

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        error_.what = e.what();
        if constexpr (std::is_same_v<Exception, json::parse_error>) {
            error_.hasPosition = true;
            error_.byte = e.byte;
        }
        return false;
    }

private:
    JsonParseError& error_;
};

}  // namespace

bool parseJson(std::string_view text, json& out, JsonParseError& error) {
    error = {};
    json doc;
    Builder builder(doc, error);
    if (!json::sax_parse(text, &builder)) return false;
    out = std::move(doc);
    return true;
}

}  // namespace rd
