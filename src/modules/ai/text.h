#pragma once
// UTF-8 helpers for texts that cross to providers: counting and cutting by
// characters (Unicode scalar values), trimming Unicode white space, and
// turning outside bytes into valid UTF-8.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/unicode.h"

namespace venno {

// Invalid sequences become U+FFFD, one per maximal invalid part.
std::string utf8_lossy(std::string_view bytes);

// Empty once white space is removed at both ends.
inline bool is_blank(std::string_view text) {
    return trim_unicode(text).empty();
}

// The address with every trailing "/" removed.
std::string_view without_trailing_slashes(std::string_view url);

// Base64 with the standard alphabet and padding.
std::string base64_encode(std::string_view bytes);
// Strict standard Base64 (padding required); nothing when it is not.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace venno
