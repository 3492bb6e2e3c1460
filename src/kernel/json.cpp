#include "kernel/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>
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
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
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
    double shortest = value;
    std::from_chars(digits, written.ptr, shortest);
    return json(shortest);
}

Result<json> parse_strict_json(std::string_view text, std::size_t max_depth) {
    if (nesting_beyond(text, max_depth) > max_depth)
        return fail("JSON rechazado: más de " + std::to_string(max_depth) + " niveles de anidamiento");
    // The keys seen so far in each open object, innermost last.
    std::vector<std::set<std::string>> open;
    bool repeated = false;
    auto watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: open.emplace_back(); break;
            case json::parse_event_t::object_end:
                if (!open.empty()) open.pop_back();
                break;
            case json::parse_event_t::key:
                if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second) repeated = true;
                break;
            default: break;
        }
        return true;
    };
    try {
        json value = json::parse(text, watch);
        if (repeated) return fail("JSON rechazado: clave repetida");
        return value;
    } catch (const json::exception& e) {
        return fail(e.what());
    }
}

namespace {

// Whether any of eight bytes needs an escape: a control character, '"' or
// '\\' (the usual bit tricks for "a byte below n" and "a zero byte").
bool needs_escape(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const auto zero_in = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    return (((word - kOnes * 0x20) & ~word & kHigh) | zero_in(word ^ (kOnes * '"')) | zero_in(word ^ (kOnes * '\\'))) !=
           0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Eight bytes at a time while none needs an escape: most text.
        while (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (needs_escape(word)) break;
            i += 8;
        }
        if (i >= text.size()) break;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, start, i - start);
        start = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(text, start, text.size() - start);
    out += '"';
}

}  // namespace venno
