#pragma once
// Base64 with the standard alphabet and "=" padding (RFC 4648 section 4).
#include <optional>
#include <string>
#include <string_view>

namespace venno {

std::string base64_encode(std::string_view bytes);

// Strict: the whole text must be standard Base64 with its padding, and the
// bits the padding leaves over must be zero. Nothing when it is not.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace venno
