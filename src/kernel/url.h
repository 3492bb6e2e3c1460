#pragma once
// Absolute URLs split into the parts that policy decisions look at. Rules
// such as "only this host" are decided on these parts, never on a text
// prefix: "http://127.0.0.1:1@evil.example/" begins like a loopback address
// and is not one.
#include <optional>
#include <string>
#include <string_view>

#include "kernel/result.h"

namespace venno {

struct UrlParts {
    std::string scheme;          // lower case: "http", "venno"
    bool has_user_info = false;  // "user@" or "user:pass@" before the host
    std::string host;            // lower case; IPv6 in brackets: "[::1]"
    std::optional<int> port;     // only when the URL writes one
    std::string path;            // "/" when the URL has none
};

// Parses an absolute URL with an authority ("scheme://host..."), any scheme.
// Fails on anything else, on spaces and control characters, and on a
// backslash anywhere before the path (browsers read it as a slash, other
// parsers do not).
Result<UrlParts> parse_url(std::string_view url);

}  // namespace venno

namespace venno {

// "%41" -> "A": every "%" followed by two hexadecimal digits becomes that
// byte; anything else (a lone "%", "+") is kept as it is.
std::string percent_decode(std::string_view text);

}  // namespace venno
