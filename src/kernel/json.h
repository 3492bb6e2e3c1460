#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kernel/result.h"

namespace venno {
// Objects keep their keys sorted, as the program's files and replies expect.
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// JSON from outside — replies of web services and AI providers, the page's
// bridge messages, other processes — nests at most this deep. Copying,
// comparing and writing a value recurse once per level, so a reply of
// 100,000 brackets would overflow the stack; 512 is far beyond any real
// document and a bounded recursion.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Parses outside text. A document nested deeper than max_depth is refused
// before it is built: "JSON rechazado: más de 512 niveles de anidamiento";
// text that is not JSON answers the parser's message.
Result<json> parse_outside_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// The same, with anything refused read as a discarded value, for callers
// that treat a bad document like any other non-JSON text.
json parse_outside_json_or_discarded(std::string_view text);

// A 32-bit float as the shortest decimal that reads back as the same float
// (0.3f is 0.3, not the digits of its widening to double); null when not finite.
json json_f32(float value);

// Outside JSON read strictly, for formats where an object that gives one key
// twice is invalid as a whole (the parser would otherwise keep the last).
// Depth-limited like parse_outside_json.
Result<json> parse_strict_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Appends `text` as a JSON string, quoted and escaped as dump writes it
// (without ensure_ascii): '"', '\\', the short escapes and other control
// characters as lower-case \u00XX, everything else as it is. Done in bulk,
// for answers and stores of many megabytes; `text` must be valid UTF-8.
void append_json_string(std::string& out, std::string_view text);

}  // namespace venno
