#include "kernel/json.h"

#include <charconv>
#include <cmath>

namespace venno {
namespace {

// The deepest nesting of arrays and objects, counted over the raw text and
// stopping as soon as it passes `limit`. Exact for valid JSON; for anything
// else the parser refuses the text on its own.
std::size_t nesting_beyond(std::string_view text, std::size_t limit) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > deepest && (deepest = depth) > limit) return deepest;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return deepest;
}

}  // namespace

Result<json> parse_outside_json(std::string_view text, std::size_t max_depth) {
    if (nesting_beyond(text, max_depth) > max_depth)
        return fail("JSON rechazado: más de " + std::to_string(max_depth) + " niveles de anidamiento");
    try {
        return json::parse(text);
    } catch (const json::exception& e) {  // parse_error, and out_of_range for 1e999
        return fail(e.what());
    }
}

json parse_outside_json_or_discarded(std::string_view text) {
    auto parsed = parse_outside_json(text);
    return parsed ? std::move(*parsed) : json(json::value_t::discarded);
}

json json_f32(float value) {
    if (!std::isfinite(value)) return nullptr;
    char digits[32];
    auto written = std::to_chars(digits, digits + sizeof digits, value);
    double widened = value;
    std::from_chars(digits, written.ptr, widened);
    return widened;
}

}  // namespace venno
