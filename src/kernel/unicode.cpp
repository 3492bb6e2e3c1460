/*
 * UTF-8 helpers that walk the bytes by hand. A loose decoder, decode_at, checks only the lead
 * byte's shape and the continuation bytes, and it backs the counting, trimming and lookup
 * functions. is_valid_utf8 adds overlong, surrogate and range checks on top of it. A strict
 * per-lead-byte check, valid_sequence, drives utf8_lossy. ICU is used only for character
 * properties and for lower-casing non-ASCII text.
 */
#include "kernel/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <optional>

namespace venno {
namespace {

// Continuation bytes look like 10xxxxxx, so counting the bytes that are not continuations counts
// characters.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes the character that starts at i; nullopt at a malformed sequence.
std::optional<char32_t> decode_at(std::string_view s, std::size_t i, std::size_t& length) {
    auto c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3
    // and 11110xxx is 4. A stray continuation byte or 0xF8..0xFF gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return std::nullopt;
    // 0x7F >> n keeps the lead byte's payload bits. For "é" (C3 A9), 0xC3 & 0x1F = 0x03, and (0x03
    // << 6) | 0x29 = 0xE9.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if (!is_continuation(b)) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    // length is written only on success, which is why callers preset n = 0 and step one byte on
    // failure.
    length = n;
    return cp;
}

// Length of the valid sequence starting at `i`, or 0 when it is invalid;
// `prefix` receives how many bytes began a sequence before it failed, so a
// lossy decoder replaces exactly that part with one U+FFFD.
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t& prefix) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = at(i);
    prefix = 1;
    if (c < 0x80) return 1;
    std::size_t need;
    // E0 narrows the first continuation to A0..BF (no overlong form) and ED narrows it to 80..9F
    // (no surrogates). F0 narrows it to 90..BF and F4 to 80..8F (nothing past U+10FFFF). C0, C1
    // and F5..FF fail with prefix 1.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        unsigned char b = at(i + k);
        unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) return 0;
        // For E2 82 followed by "A", prefix reaches 2 and then "A" fails the range, so utf8_lossy
        // replaces E2 82 with one U+FFFD and keeps "A".
        prefix = k + 1;
    }
    return need + 1;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// On the lead byte of character max_chars + 1, everything before it is returned, which keeps the
// last character's continuation bytes. "añb" with max 2 stops at "b" and returns "añ".
std::string_view utf8_prefix(std::string_view text, std::size_t max_chars) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
        if (count == max_chars) return text.substr(0, i);
        ++count;
    }
    return text;
}

// On invalid input each stray lead byte counts as one character.
std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if (!is_continuation(static_cast<unsigned char>(c))) ++n;
    return n;
}

// If the byte at the cut is a continuation, stepping back to its lead byte drops that whole
// character. "aé" (61 C3 A9) with max 2 gives "a".
std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t cut = max_bytes;
    while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
    return text.substr(0, cut);
}

std::string_view utf16_prefix(std::string_view text, std::size_t max_units) {
    std::size_t at = 0, units = 0;
    while (at < text.size()) {
        std::size_t n = 0;
        const auto cp = decode_at(text, at, n);
        // Code points from U+10000 take a surrogate pair. A malformed byte counts as one unit and
        // moves one byte on.
        const std::size_t width = cp && *cp >= 0x10000 ? 2 : 1;
        // "a😀" with max 2: "a" takes 1 unit, and the emoji would make 3, so the result is "a".
        if (units + width > max_units) break;
        units += width;
        at += n == 0 ? 1 : n;
    }
    return text.substr(0, at);
}

std::string_view trim_unicode(std::string_view text) {
    text = trim_unicode_start(text);
    std::size_t begin = 0;
    // Trailing side: step back to each character's first byte.
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && is_continuation(static_cast<unsigned char>(text[start]))) --start;
        std::size_t n = 0;
        auto cp = decode_at(text, start, n);
        // start + n != end stops trimming at a lead byte that is followed by more continuation
        // bytes than it takes, rather than trimming part of a broken sequence.
        if (!cp || start + n != end || !is_white_space(*cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view trim_unicode_start(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto c = static_cast<unsigned char>(text[begin]);
        // ASCII is tested directly; anything else goes through decode_at, and a malformed byte
        // stops the trim.
        if (c < 0x80) {
            if (!is_white_space(c)) break;
            ++begin;
            continue;
        }
        std::size_t n = 0;
        auto cp = decode_at(text, begin, n);
        if (!cp || !is_white_space(*cp)) break;
        begin += n;
    }
    return text.substr(begin);
}

char32_t utf8_char_at(std::string_view text, std::size_t i, std::size_t& length) {
    auto cp = decode_at(text, i, length);
    if (cp) return *cp;
    // Length 1 lets callers step past a malformed byte.
    length = 1;
    return 0xFFFD;
}

bool is_alphanumeric(char32_t c) {
    // OR-ing with 0x20 folds upper-case letters onto lower case, so one range covers both. Other
    // ASCII bytes land outside 'a'..'z'.
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool contains_unicode_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 0;
        auto cp = decode_at(text, i, n);
        if (cp && is_white_space(*cp)) return true;
        // Malformed bytes are skipped one at a time.
        i += n == 0 ? 1 : n;
    }
    return false;
}

bool is_valid_utf8(std::string_view text) {
    // kShortest[n] is the smallest code point that needs n bytes, so a smaller one is overlong: C0
    // 80 decodes to 0, which is below 0x80.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    for (std::size_t i = 0; i < text.size();) {
        // Runs of ASCII, the bulk of most texts, eight bytes at a time.
        while (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            // Any byte with the high bit set leaves the fast loop. memcpy avoids an unaligned
            // load.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        if (i >= text.size()) break;
        std::size_t n = 0;
        auto cp = decode_at(text, i, n);
        // This rejects malformed sequences, overlong forms, values past U+10FFFF (F4 90.. or
        // F5..F7 leads decode there) and surrogates.
        if (!cp || *cp < kShortest[n] || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

std::string without_bidi_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // U+202A..U+202E are E2 80 AA..AE and U+2066..U+2069 are E2 81 A6..A9;
        // E2 only ever leads a sequence, so bytes are enough.
        if (static_cast<unsigned char>(text[i]) == 0xE2 && i + 2 < text.size()) {
            auto b1 = static_cast<unsigned char>(text[i + 1]);
            auto b2 = static_cast<unsigned char>(text[i + 2]);
            if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
                // Together with the loop's ++i this skips all three bytes. A final E2 80 with no
                // third byte is copied as it is.
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t prefix = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = valid_sequence(bytes, i, prefix);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Skipping prefix bytes consumes the lead byte and the continuations that matched, and
            // the next byte is examined afresh: E2 82 41 becomes EF BF BD 41.
            i += prefix;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string unicode_lower(std::string_view text) {
    // ASCII maps on its own: no need to go through ICU's UTF-16 round trip.
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        return out;
    }
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Mapping with the root locale keeps the result the same whatever the user's locale is.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace venno
