#pragma once
// Small UTF-8 helpers for limits counted in characters (Unicode scalar values).
#include <cstddef>
#include <string_view>

namespace venno {

inline constexpr char32_t kBadCodePoint = 0xFFFFFFFF;

// Decodes the code point at byte i and moves i past it. A malformed sequence
// answers kBadCodePoint and moves i by one byte.
char32_t next_code_point(std::string_view text, std::size_t& i);

bool is_valid_utf8(std::string_view text);

// Unicode's White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// At most the first n characters of the text, never splitting one.
std::string_view first_chars(std::string_view text, std::size_t n);

}  // namespace venno
