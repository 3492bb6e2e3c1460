/*
 * Checks and splits an absolute URL. Cheap checks run on the raw text first: its length, space and
 * control bytes, an authority found by hand, and backslashes in it. libcurl's URL API then parses
 * the rest, and each part is copied out of a string curl allocated. User info counts when either
 * the raw authority or curl sees it. percent_decode is a separate byte-level decoder.
 */
#include "kernel/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace venno {
namespace {

// Holds a string from curl_url_get and frees it on every return path, early failures included.
struct CurlText {
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
};

std::string lower(std::string s) {
    // Each byte goes through unsigned char, so bytes above 0x7F never reach tolower as negative
    // values.
    std::ranges::transform(s, s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The authority as written: between "://" and the first "/", "?" or "#".
std::string_view written_authority(std::string_view url) {
    auto start = url.find("://");
    if (start == std::string_view::npos) return {};
    std::string_view rest = url.substr(start + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

Result<UrlParts> parse_url(std::string_view url) {
    // The length cap applies before the text is copied for curl.
    if (url.size() > 64 * 1024) return fail("dirección demasiado larga");
    // This covers space, tab, CR and LF. Bytes above 0x7F are left for curl to judge.
    if (std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7F; }))
        return fail("dirección con espacios o caracteres de control");
    const std::string_view authority = written_authority(url);
    if (authority.empty()) return fail("dirección sin servidor");
    if (authority.find('\\') != std::string_view::npos) return fail("dirección no válida");

    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed) return fail("sin memoria");
    const std::string text(url);
    // CURLU_NON_SUPPORT_SCHEME lets schemes such as "venno" parse too.
    if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return fail("dirección no válida");

    UrlParts parts;
    CurlText scheme, host, port, path, user, password;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK)
        return fail("dirección no válida");
    parts.scheme = lower(scheme.text);
    parts.host = lower(host.text);
    // Either parser's word is enough: any "@" in the authority counts.
    parts.has_user_info = authority.find('@') != std::string_view::npos ||
                          curl_url_get(parsed.get(), CURLUPART_USER, &user.text, 0) == CURLUE_OK ||
                          curl_url_get(parsed.get(), CURLUPART_PASSWORD, &password.text, 0) == CURLUE_OK;
    if (curl_url_get(parsed.get(), CURLUPART_PORT, &port.text, 0) == CURLUE_OK) {
        std::string_view digits(port.text);
        int value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The port must be entirely digits that fit in an int.
        if (ec != std::errc() || end != digits.data() + digits.size()) return fail("puerto no válido");
        parts.port = value;
    }
    if (curl_url_get(parsed.get(), CURLUPART_PATH, &path.text, 0) == CURLUE_OK) parts.path = path.text;
    if (parts.path.empty()) parts.path = "/";
    return parts;
}

}  // namespace venno

namespace venno {

std::string percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must fit before the end. "%4G" and a trailing "%4" stay as written, and "+"
        // never becomes a space.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // Any byte can result: "%2F" gives "/" and "%00" gives a NUL.
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace venno
