#pragma once
// The shared HTTP client on libcurl: one instance for the whole program, safe
// to use from many threads at once, sharing DNS answers and TLS sessions;
// each thread reuses its own idle connections.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders query;    // form-encoded onto the address
    HttpHeaders headers;  // a User-Agent here replaces the client's
                          // a key header (x-api-key, api-key ...) turns off
                          // redirects: a 3xx comes back as the response
    std::optional<std::string> body;
    std::optional<std::chrono::milliseconds> timeout;  // whole exchange; default 20 s
    std::size_t max_body = 64u << 20;  // checked while reading; a larger declared length is refused unread
    bool user_agent = true;            // false: no User-Agent header at all
    // Takes a 2xx response's body piece by piece as it arrives, instead of
    // HttpResponse::body (which then stays empty); `head` carries the status
    // and headers. max_body still bounds the sum. Returning false ends the
    // exchange with "error reading response body". Other answers (404 ...)
    // keep their body in HttpResponse::body.
    std::function<bool(std::string_view piece, const HttpResponse& head)> body_sink;
    bool https_only = false;  // true: a redirect may lead only to another https address
    // Ends the exchange at the final response's headers: the body is never
    // read and the response carries no body (status_at: when they came).
    bool headers_only = false;

    static HttpRequest get(std::string url);
    static HttpRequest post(std::string url);
    HttpRequest& header(std::string name, std::string value);
    HttpRequest& bearer(std::string_view token);
    HttpRequest& json_body(const json& value);
    HttpRequest& param(std::string name, std::string value);
    HttpRequest& time_limit(std::chrono::milliseconds limit);
};

struct HttpError {
    std::string message;  // "<kind> for url (<address>)[: detail]"
    bool timed_out = false;
    bool too_large = false;
    bool body_failed = false;                         // the final response's headers arrived, its body did not
    long status = 0;                                  // with body_failed: that response's status
    std::chrono::steady_clock::time_point status_at;  // with body_failed: when its status line arrived
};

struct HttpResponse {
    long status = 0;
    std::string url;      // final address after redirects
    HttpHeaders headers;  // names lower-cased, in arrival order
    std::string body;
    std::chrono::steady_clock::time_point status_at;  // when the status line arrived

    std::optional<std::string> header(std::string_view name) const;
    std::optional<std::uint64_t> content_length() const;
    // The body parsed as outside JSON (depth-limited), or
    // "error decoding response body: ..." with the parser's reason.
    Result<json> json_body() const;
    bool ok() const { return status >= 200 && status < 300; }
};

class HttpClient {
public:
    std::expected<HttpResponse, HttpError> send(const HttpRequest& request) const;

    // The user agent sent unless a request sets its own.
    static std::string_view user_agent();
};

// The one process-wide client, built on first use. Server certificates are
// checked against the system's authorities, or against the file named by
// CURL_CA_BUNDLE when it is set (tests trust a CA made at test time).
const HttpClient& http_client();

// Ends every exchange running now, on whatever thread, at its next progress
// check (within about a second); it answers an error that says so. Exchanges
// started afterwards go on as usual. The way out calls it: a download or a
// reply still arriving must not hold the program.
void end_http_exchanges();

// application/x-www-form-urlencoded, as query members are written: every byte
// but ASCII letters, digits and "*-._" escaped, whatever the locale.
std::string form_encode(std::string_view text);
std::string with_query(std::string_view url, const HttpHeaders& query);

// Base address of an outside service: the environment variable when it is
// set (tests point services at 127.0.0.1), else the built-in address.
std::string service_url(const char* env_name, std::string_view fallback);

}  // namespace venno
