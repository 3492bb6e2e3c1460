/*
 * Checks one website or server per call, retrying a failed attempt up to env.attempts times and
 * classifying the answer as online, degraded or offline. check_website normalizes the address with
 * website_address, sends a headers-only GET through http_client and times it with env.now; a
 * failure's text is cleaned by website_failure_text and env.pause runs before the next try.
 * check_server validates the host, then sends "http" and "https" to check_website with host:port
 * in the address, and otherwise tries tcp_connect_once in the same retry loop. to_json writes a
 * result with every key present.
 */
#include "modules/monitor/monitor.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "kernel/ascii.h"
#include "kernel/http.h"
#include "kernel/unicode.h"

namespace venno {
namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kWebsiteSlowMs = 3000;  // slower answers are degraded
// A TCP connection taking exactly 1500 ms still counts as online; 1501 ms is degraded.
constexpr std::int64_t kTcpSlowMs = 1500;
// Compared in bytes, so a host with multi-byte characters reaches the limit with fewer characters.
constexpr std::size_t kMaxHostBytes = 253;

// Owns a parsed-URL handle freed by curl_url_cleanup; the handle is null when curl_url fails, so
// each user checks it first.
struct CurlUrl {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle{curl_url(), curl_url_cleanup};
};

// Holds a string that curl_url_get allocates; it stays nullptr until curl fills it and is released
// with curl_free when the holder leaves scope.
struct CurlText {
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
};

// duration_cast truncates, so 1999.9 ms becomes 1999; the clamp keeps an injected clock that steps
// backwards from giving a negative latency.
std::int64_t whole_ms(std::chrono::steady_clock::duration d) {
    return std::max<std::int64_t>(0, std::chrono::duration_cast<milliseconds>(d).count());
}

// Unicode white space anywhere in the text.
bool has_white_space(std::string_view text) {
    // White space anywhere is leading white space of the suffix that starts there, so a trim that
    // shortens some suffix reveals it. The scan is quadratic, but server_host runs it only after
    // the 253-byte check.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (trim_unicode(text.substr(i)).size() != text.size() - i) return true;
    return false;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position, and the loop would never end.
    if (from.empty()) return;
    // The search resumes after the inserted text, so a replacement that contains the pattern, such
    // as "a" to "aa", is not matched again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A failed check has no HTTP code and no latency; attempts is the number of tries made.
MonitorResult offline(std::optional<std::string> error, std::optional<bool> tls_valid, int attempts) {
    return MonitorResult{"offline", std::nullopt, std::nullopt, tls_valid, std::move(error), attempts};
}

}  // namespace

// Absent optionals become JSON null rather than missing keys, so the front end always finds all
// six keys.
ordered_json to_json(const MonitorResult& r) {
    ordered_json out;
    out["status"] = r.status;
    out["httpCode"] = r.http_code ? ordered_json(*r.http_code) : ordered_json(nullptr);
    out["latencyMs"] = r.latency_ms ? ordered_json(*r.latency_ms) : ordered_json(nullptr);
    out["tlsValid"] = r.tls_valid ? ordered_json(*r.tls_valid) : ordered_json(nullptr);
    out["error"] = r.error ? ordered_json(*r.error) : ordered_json(nullptr);
    out["attempts"] = r.attempts;
    return out;
}

// The limits keep the MonitorEnv member defaults; only the real clock and a sleeping pause are
// filled in.
MonitorEnv monitor_defaults() {
    MonitorEnv env;
    env.now = [] { return std::chrono::steady_clock::now(); };
    env.pause = [](milliseconds d) { std::this_thread::sleep_for(d); };
    return env;
}

// The order decides the case: a 503 is offline at any latency, a fast 404 is degraded, and a 200
// is online at 3000 ms but degraded at 3001 ms.
std::string_view website_status(long code, std::int64_t latency_ms) {
    if (code >= 500) return "offline";
    if (code >= 400 || latency_ms > kWebsiteSlowMs) return "degraded";
    return "online";
}

std::string_view tcp_status(std::int64_t latency_ms) { return latency_ms <= kTcpSlowMs ? "online" : "degraded"; }

Result<std::string> website_address(std::string_view text) {
    std::string url(trim_unicode(text));
    if (!url.starts_with("http://") && !url.starts_with("https://")) url = "https://" + url;
    CurlUrl u;
    // Oversized input is refused before curl parses it, with the same text as a parse failure.
    if (!u.handle || url.size() > 64 * 1024) return fail(std::string(kInvalidUrl));
    // Blanks are refused in the host and escaped elsewhere, as browsers do.
    if (curl_url_set(u.handle.get(), CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE) != CURLUE_OK)
        return fail(std::string(kInvalidUrl));
    CurlText host;
    if (curl_url_get(u.handle.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK || host.text[0] == '\0')
        return fail(std::string(kInvalidUrl));
    // The host is lower-cased in ASCII and written back, so the same site written in different
    // case yields the same address.
    const std::string lowered = ascii_lower(host.text);
    if (curl_url_set(u.handle.get(), CURLUPART_HOST, lowered.c_str(), 0) != CURLUE_OK)
        return fail(std::string(kInvalidUrl));
    CurlText out;
    if (curl_url_get(u.handle.get(), CURLUPART_URL, &out.text, CURLU_NO_DEFAULT_PORT) != CURLUE_OK)
        return fail(std::string(kInvalidUrl));
    return std::string(out.text);
}

std::string address_without_credentials(std::string_view address) {
    CurlUrl u;
    const std::string text(address);
    if (!u.handle || curl_url_set(u.handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return text;
    curl_url_set(u.handle.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(u.handle.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(u.handle.get(), CURLUPART_OPTIONS, nullptr, 0);
    CurlText out;
    if (curl_url_get(u.handle.get(), CURLUPART_URL, &out.text, CURLU_NO_DEFAULT_PORT) != CURLUE_OK) return text;
    return out.text;
}

// The byte limit is checked before the white-space scan, so the quadratic scan never sees more
// than 253 bytes.
Result<std::string> server_host(std::string_view text) {
    std::string_view host = trim_unicode(text);
    if (host.empty() || host.size() > kMaxHostBytes || has_white_space(host) ||
        host.find('/') != std::string_view::npos)
        return fail(std::string(kInvalidHost));
    return std::string(host);
}

std::string website_failure_text(std::string_view client_text, std::string_view address) {
    std::string text(client_text);
    // A password written into the address must not reach the stored history.
    const std::string shown = address_without_credentials(address);
    // Only an address that carried credentials, or that curl writes back differently, is rewritten
    // in the text.
    if (shown != address) {
        replace_all(text, address, shown);
        auto scheme_end = address.find("://");
        auto at = address.find('@');
        if (scheme_end != std::string_view::npos && at != std::string_view::npos && at > scheme_end)
            replace_all(text, address.substr(scheme_end + 3, at - scheme_end - 2), "");
    }
    // The match is case-sensitive. The prefix's "SSL" is what check_website looks for to report
    // tlsValid as false.
    if (text.find("certificate") != std::string::npos || text.find("tls") != std::string::npos ||
        text.find("Tls") != std::string::npos)
        text = "Error de certificado SSL: " + text;
    return text;
}

Result<MonitorResult> check_website(std::string_view url, const MonitorEnv& env) {
    // An address that cannot be normalized fails the call itself instead of producing an offline
    // result.
    const std::string address = VENNO_TRY(website_address(url));
    const bool https = address.starts_with("https://");
    std::string last;
    for (int attempt = 1; attempt <= env.attempts; ++attempt) {
        const auto start = env.now();
        auto request = HttpRequest::get(address)
                           .header("User-Agent", std::string(kMonitorUserAgent))
                           .time_limit(env.website_limit);
        // Only the status and the timing are used, so no body is fetched.
        request.headers_only = true;
        auto response = http_client().send(request);
        // Any HTTP answer, even a 5xx, ends the loop; only a failed request is retried.
        if (response) {
            const auto latency = whole_ms(env.now() - start);
            return MonitorResult{std::string(website_status(response->status, latency)), response->status, latency,
                                 https ? std::optional<bool>(true) : std::nullopt,       std::nullopt,     attempt};
        }
        last = website_failure_text(response.error().message, address);
        env.pause(env.pause_after_failure);
    }
    // Relies on website_failure_text having put "SSL" into certificate and TLS failures.
    const bool tls_failed = https && last.find("SSL") != std::string::npos;
    return offline(last, tls_failed ? std::optional<bool>(false) : std::nullopt, env.attempts);
}

Result<MonitorResult> check_server(std::string_view host_text, int port, std::string_view protocol,
                                   const MonitorEnv& env) {
    const std::string host = VENNO_TRY(server_host(host_text));
    if (protocol == "http" || protocol == "https")
        return check_website(std::string(protocol) + "://" + host + ":" + std::to_string(port) + "/", env);

    std::string last;
    for (int attempt = 1; attempt <= env.attempts; ++attempt) {
        const auto start = env.now();
        // The deadline uses the real clock rather than env.now because tcp_connect_once compares
        // it with steady_clock::now().
        const auto deadline = std::chrono::steady_clock::now() + env.tcp_limit;
        auto failure = tcp_connect_once(host, port, deadline);
        if (!failure) {
            const auto latency = whole_ms(env.now() - start);
            // A TCP check has no HTTP code and no TLS verdict, only latency.
            return MonitorResult{
                std::string(tcp_status(latency)), std::nullopt, latency, std::nullopt, std::nullopt, attempt};
        }
        last = std::move(*failure);
        env.pause(env.pause_after_failure);
    }
    return offline(last, std::nullopt, env.attempts);
}

}  // namespace venno
