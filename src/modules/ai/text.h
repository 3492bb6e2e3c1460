#pragma once
// UTF-8 helpers for texts that cross to providers: counting and cutting by
// characters (Unicode scalar values), trimming Unicode white space, and
// the address helpers of the providers.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/unicode.h"

namespace venno {

// Empty once white space is removed at both ends.
inline bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

// The address with every trailing "/" removed.
std::string_view without_trailing_slashes(std::string_view url);

}  // namespace venno
