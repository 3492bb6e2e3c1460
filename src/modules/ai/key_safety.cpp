/*
 * Decides, with libcurl's URL parser, whether an address may receive an API key, and checks a
 * key's bytes. url_may_carry_key parses the address, reads its scheme and host, and allows https,
 * or http only to a loopback host. Any parse or read failure answers false.
 */
#include "modules/ai/key_safety.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "kernel/ascii.h"

namespace venno {
namespace {

// Owns a string that libcurl allocated, so curl_free runs on every return path.
struct CurlText {
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
};

bool is_loopback_host(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    // The parser writes IPv4 addresses in dotted decimal; 127.0.0.0/8 is loopback.
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (!is_ascii_digit(static_cast<unsigned char>(c)))
            return false;
    }
    return dots == 3;
}

}  // namespace

bool url_may_carry_key(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed) return false;
    const std::string text(url);
    if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    CurlText scheme, host;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK) return false;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK) return false;
    const std::string s = ascii_lower(scheme.text);
    if (s == "https") return true;
    return s == "http" && is_loopback_host(ascii_lower(host.text));
}

bool is_sendable_key(std::string_view key) {
    // Only bytes below 0x20 and 0x7F are refused; bytes from 0x80 up pass, so UTF-8 text is
    // accepted.
    return std::ranges::none_of(key, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

}  // namespace venno
