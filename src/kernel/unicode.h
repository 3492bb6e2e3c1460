#pragma once
// Text helpers that count and change Unicode characters rather than bytes.
// Inputs are UTF-8 (JSON strings always are).
#include <cstddef>
#include <string>
#include <string_view>

namespace venno {

// The first max_chars characters (Unicode scalar values) of the text.
std::string_view utf8_prefix(std::string_view text, std::size_t max_chars);

// Characters (Unicode scalar values) in valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

// The longest prefix of at most max_bytes bytes that ends on a character
// boundary.
std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes);

// The longest prefix of valid UTF-8 text that takes at most max_units UTF-16
// code units (a character beyond the BMP takes two), whole characters only.
std::string_view utf16_prefix(std::string_view text, std::size_t max_units);

// The text without Unicode white space (the White_Space property) at either end.
std::string_view trim_unicode(std::string_view text);

// The text without Unicode white space at its start.
std::string_view trim_unicode_start(std::string_view text);

// The character that starts at byte i of valid UTF-8 text; length receives
// its size in bytes.
char32_t utf8_char_at(std::string_view text, std::size_t i, std::size_t& length);

// Unicode "alphabetic or numeric": the Alphabetic property, or a number of
// any kind (Nd, Nl, No).
bool is_alphanumeric(char32_t c);
// Whether any character of the text has the White_Space property.
bool contains_unicode_space(std::string_view text);

// Full Unicode lower-case mapping, independent of the user's locale
// ("İ" becomes "i̇", a final "Σ" becomes "ς").
std::string unicode_lower(std::string_view text);

// The text without the bidirectional embedding, override and isolate
// controls (U+202A-U+202E, U+2066-U+2069), which make a name display in
// another order than it is read ("evil-\u202Etxt.exe" shows as "evil-exe.txt").
std::string without_bidi_controls(std::string_view text);

// Outside bytes as valid UTF-8: each maximal invalid part becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values beyond U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace venno
