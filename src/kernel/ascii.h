#pragma once
// Byte tests and case changes for the ASCII letters and digits only. Unlike
// <cctype>, they do not follow the user's locale (the toolkit sets it from the
// environment), so a byte of a UTF-8 sequence is never taken for a letter.
#include <string>
#include <string_view>

namespace venno {

constexpr bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alnum(unsigned char c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text without ASCII white space at either end (lines of configuration
// files, header values); a byte of a UTF-8 sequence is never taken for space.
constexpr std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && is_ascii_space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Equality ignoring the case of ASCII letters.
inline bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// Percent-encodes every byte but ASCII letters, digits and `keep`; a blank
// becomes "+" when `plus_for_space` (form encoding).
inline std::string percent_encode(std::string_view text, std::string_view keep, bool plus_for_space = false) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (is_ascii_alnum(c) || (c != '\0' && keep.find(static_cast<char>(c)) != std::string_view::npos)) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ' && plus_for_space) {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace venno
