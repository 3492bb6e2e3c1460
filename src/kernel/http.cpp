/*
 * A blocking HTTP client over libcurl: send() checks the request, configures the calling thread's
 * reused easy handle, runs one exchange and turns what the callbacks gathered into an HttpResponse
 * or an HttpError. The header, body and progress callbacks all write into one Transfer that lives
 * on send()'s stack while curl_easy_perform runs. DNS answers and TLS sessions are shared across
 * threads through one process-wide share handle, while connections stay per thread.
 * end_http_exchanges bumps a global counter that every running exchange polls, so each one can
 * stop.
 */
#include "kernel/http.h"

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "kernel/ascii.h"
#include "kernel/threads.h"

namespace venno {
namespace {

constexpr std::string_view kUserAgent = "VennoIsland/0.1 (+https://venno.es)";
// Used when a request sets no time limit; with libcurl's TIMEOUT_MS it bounds the whole exchange,
// not only the connect.
constexpr auto kDefaultTimeout = std::chrono::seconds(20);
constexpr long kIdleConnectionSeconds = 30;
constexpr long kMaxRedirects = 10;

// libcurl's share interface takes lock callbacks; one mutex per data kind.
// Only DNS answers and TLS sessions are shared: libcurl does not support a
// connection pool shared by threads that run transfers at the same time.
struct Share {
    CURLSH* handle = nullptr;
    // Indexed by curl_lock_data, one mutex per shared kind; the access mode is ignored, so readers
    // also lock exclusively.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

void share_lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Share*>(user)->locks[data].lock();
}
void share_unlock(CURL*, curl_lock_data data, void* user) { static_cast<Share*>(user)->locks[data].unlock(); }

// Runs curl_global_init and sets up the share; send builds it once and treats a null result as
// fatal.
Share* build_share() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    auto* share = new Share;
    share->handle = curl_share_init();
    if (share->handle == nullptr) return nullptr;
    curl_share_setopt(share->handle, CURLSHOPT_LOCKFUNC, share_lock);
    curl_share_setopt(share->handle, CURLSHOPT_UNLOCKFUNC, share_unlock);
    curl_share_setopt(share->handle, CURLSHOPT_USERDATA, share);
    curl_share_setopt(share->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return share;
}

// Counts the calls to end_http_exchanges. Process-wide because exchanges run
// on any thread, each on that thread's own handle, and the way out must
// reach them all.
std::atomic<std::uint64_t> g_exchange_ending{0};

// A CR, LF or NUL inside a header name, value or method could split or cut the line sent, so send
// rejects them before curl sees them.
bool has_line_break(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos || s.find('\0') != std::string_view::npos;
}

// Per-exchange state reached by the three callbacks through their user pointer; it is only touched
// on the thread that runs send.
struct Transfer {
    HttpResponse response;
    std::size_t max_body = 0;
    const HttpRequest* request = nullptr;
    std::uint64_t sunk = 0;  // bytes handed to the request's body sink
    bool sink_refused = false;
    bool too_large = false;
    long status = 0;                                  // of the response whose headers are arriving
    std::chrono::steady_clock::time_point status_at;  // when its status line arrived
    bool final_headers = false;                       // a response that is not followed has ended its headers
    bool headers_only = false;
    // Set when on_header stops the transfer on purpose, so send reads the resulting curl error as
    // success.
    bool stopped_at_headers = false;
    std::uint64_t ending_at_start = g_exchange_ending.load();  // see on_progress
    bool ended = false;
};

// libcurl asks this at least once a second while an exchange runs; an
// answer other than 0 ends it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // The snapshot taken when the Transfer was built differs from the live counter once
    // end_http_exchanges has run since; ended stays set so send can word its error.
    auto* t = static_cast<Transfer*>(user);
    t->ended = g_exchange_ending.load() != t->ending_at_start;
    return t->ended ? 1 : 0;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Only a 2xx body goes to the sink; an error page or a 3xx body is kept in response.body for
    // the caller.
    const bool to_sink = t->request->body_sink && t->status >= 200 && t->status < 300;
    const std::uint64_t held = to_sink ? t->sunk : t->response.body.size();
    // The cap counts bytes already sunk or kept: max_body 1000 with 900 held and a 200-byte piece
    // stops here. Returning anything but n makes libcurl abort with a write error.
    if (held + n > t->max_body) {
        t->too_large = true;
        return 0;  // aborts the transfer
    }
    if (to_sink) {
        // The sink sees the status of the response it is reading, since the final status is only
        // copied after perform.
        t->response.status = t->status;
        t->sunk += n;
        if (!t->request->body_sink(std::string_view(data, n), t->response)) {
            t->sink_refused = true;
            return 0;
        }
        return n;
    }
    t->response.body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // A status line opens each response, interim 100s and followed redirects included, so the
    // previous one's headers and state are dropped; the code is the three characters after the
    // first space.
    if (line.starts_with("HTTP/")) {
        t->response.headers.clear();  // a new response (after a redirect or 100)
        t->final_headers = false;
        t->status = 0;
        t->status_at = std::chrono::steady_clock::now();
        if (auto space = line.find(' '); space != std::string_view::npos) {
            auto code = line.substr(space + 1, 3);
            std::from_chars(code.data(), code.data() + code.size(), t->status);
        }
        return line.size();
    }
    if (line == "\r\n" || line == "\n") {
        // End of one response's headers. An interim 1xx or a redirect that is
        // followed is not the answer; anything else is, and its body comes next.
        bool followed = t->status >= 300 && t->status < 400 && t->response.header("location").has_value();
        t->final_headers = t->status >= 200 && !followed;
        // For headers_only requests returning 0 aborts libcurl here; stopped_at_headers marks that
        // end as intended, and status_at moves to the end of the headers.
        if (t->final_headers && t->headers_only) {
            t->status_at = std::chrono::steady_clock::now();
            t->stopped_at_headers = true;
            return 0;  // ends the transfer before the body
        }
        return line.size();
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return line.size();
    // Names are stored lower-cased and values trimmed, which HttpResponse::header relies on for
    // case-insensitive lookup.
    auto name = ascii_lower(line.substr(0, colon));
    auto value = trim_ascii(line.substr(colon + 1));
    t->response.headers.emplace_back(std::move(name), std::string(value));
    return line.size();
}

// Each thread keeps one easy handle, and with it its own pool of idle
// connections, so the task threads still reuse connections between requests.
struct ThreadHandle {
    CURL* handle = nullptr;
    ~ThreadHandle() {
        if (handle != nullptr) curl_easy_cleanup(handle);
    }
};

// Created lazily per thread and cleaned up by the thread_local destructor when the thread exits;
// null if curl_easy_init fails, which send reports.
CURL* thread_handle() {
    thread_local ThreadHandle slot;
    if (slot.handle == nullptr) slot.handle = curl_easy_init();
    return slot.handle;
}

// Clears a request's options (pointers into the finished call included) when
// it ends; live connections and caches stay with the handle.
struct ResetAtEnd {
    CURL* handle;
    // Since every option is cleared here, send sets the share, callbacks and limits again on each
    // call.
    ~ResetAtEnd() { curl_easy_reset(handle); }
};

// A request carrying any of these, matched case-insensitively, is sent with redirects off, so the
// key cannot reach another host.
bool carries_key_header(const HttpHeaders& headers) {
    for (const auto& [name, value] : headers) {
        auto lowered = ascii_lower(name);
        if (lowered == "x-api-key" || lowered == "api-key" || lowered == "x-goog-api-key" ||
            lowered == "proxy-authorization")
            return true;
    }
    return false;
}

HttpError failure(std::string_view kind, std::string_view url, std::string_view detail) {
    std::string text = std::string(kind) + " for url (" + std::string(url) + ")";
    if (!detail.empty()) text += ": " + std::string(detail);
    HttpError error;
    error.message = std::move(text);
    return error;
}

}  // namespace

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

HttpRequest HttpRequest::post(std::string url) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    return r;
}

HttpRequest& HttpRequest::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

HttpRequest& HttpRequest::bearer(std::string_view token) {
    return header("Authorization", "Bearer " + std::string(token));
}

HttpRequest& HttpRequest::json_body(const json& value) {
    body = value.dump();
    return header("Content-Type", "application/json");
}

HttpRequest& HttpRequest::param(std::string name, std::string value) {
    query.emplace_back(std::move(name), std::move(value));
    return *this;
}

HttpRequest& HttpRequest::time_limit(std::chrono::milliseconds limit) {
    timeout = limit;
    return *this;
}

// Linear search, first match wins, so a repeated header gives only its first value.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    auto wanted = ascii_lower(name);
    for (const auto& [key, value] : headers)
        if (key == wanted) return value;
    return std::nullopt;
}

// Only a value made wholly of digits parses: "42" gives 42, while "42x" or "-1" give nothing.
std::optional<std::uint64_t> HttpResponse::content_length() const {
    auto value = header("content-length");
    if (!value) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
    if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
    return n;
}

Result<json> HttpResponse::json_body() const {
    auto parsed = parse_outside_json(body);
    if (!parsed) return fail("error decoding response body: " + parsed.error());
    return parsed;
}

std::string_view HttpClient::user_agent() { return kUserAgent; }

std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request) const {
    // Built once, thread-safely, by the first send on any thread; a failed setup ends in fatal
    // since no exchange could run.
    static Share* share = [] {
        Share* s = build_share();
        if (s == nullptr) fatal("cliente http");
        return s;
    }();

    const std::string url = with_query(request.url, request.query);
    for (const auto& [name, value] : request.headers)
        if (has_line_break(name) || has_line_break(value) || name.empty())
            return std::unexpected(failure("builder error", url, "invalid header value"));
    if (has_line_break(request.method) || request.method.empty())
        return std::unexpected(failure("builder error", url, "invalid method"));

    CURL* h = thread_handle();
    if (h == nullptr) return std::unexpected(failure("builder error", url, "no curl handle"));
    // From here every return clears the handle's options, keeping its connections for the next
    // call on this thread.
    ResetAtEnd reset_at_end{h};

    Transfer transfer;
    transfer.max_body = request.max_body;
    transfer.request = &request;
    transfer.headers_only = request.headers_only;
    std::array<char, CURL_ERROR_SIZE> detail{};

    curl_easy_setopt(h, CURLOPT_SHARE, share->handle);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // https_only limits where redirects may lead; the first URL itself is not checked here.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, request.https_only ? "https" : "http,https");
    if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle != nullptr && *bundle != '\0')
        curl_easy_setopt(h, CURLOPT_CAINFO, bundle);
    // libcurl keeps Authorization and Cookie to the first origin on its own,
    // but would carry any other key header to wherever a redirect points.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, carries_key_header(request.headers) ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // An empty string offers every encoding libcurl supports and decodes the body, so on_body's
    // cap counts decoded bytes.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail.data());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    // Progress callbacks are off by default; turning them on lets on_progress poll the ending
    // counter.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    // A proxy's answer to CONNECT is not the response; only the origin's is read.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // A declared Content-Length above the cap ends the exchange before the body.
    if (request.method != "HEAD")
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    // A 5 s time_limit gives 5000 ms; with none set, 20000.
    auto limit = request.timeout.value_or(kDefaultTimeout);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    // Larger pieces for a streamed download: fewer calls into the sink.
    if (request.body_sink) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);

    bool own_agent = false;
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        if (ascii_lower(name) == "user-agent") own_agent = true;
        // "Name;" is curl's way to send a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, curl_slist_free_all);
    // A User-Agent header in the request wins; the default is set only when none was given and the
    // request asks for one.
    if (!own_agent && request.user_agent) curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent.data());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    // Static so that POSTFIELDS always points at storage, even when the request has no body.
    static const std::string kNoBody;
    const std::string& body = request.body ? *request.body : kNoBody;
    // A GET carrying a body falls through to the last branch, as every other method does.
    if (request.method == "GET" && !request.body) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        // POSTFIELDS alone makes a POST; any other method keeps the body but replaces the verb.
        if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }

    CURLcode code = curl_easy_perform(h);
    // A headers_only stop makes perform report an error; it skips this block and is read as
    // success.
    if (code != CURLE_OK && !transfer.stopped_at_headers) {
        std::string_view text = detail[0] != '\0' ? std::string_view(detail.data()) : curl_easy_strerror(code);
        // Checked first: a stop in on_body or a declared length above MAXFILESIZE would otherwise
        // read as a plain write or transfer error.
        if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
            auto e = failure("response body too large", url, "");
            e.too_large = true;
            return std::unexpected(e);
        }
        if (transfer.sink_refused)
            return std::unexpected(failure("error reading response body", url, "refused by its reader"));
        // Whether the final headers had arrived decides the wording, so a download cut mid-body
        // reads as a body error.
        if (transfer.ended)
            return std::unexpected(
                failure(transfer.final_headers ? "error reading response body" : "error sending request", url,
                        "ended as the program quits"));
        if (code == CURLE_TOO_MANY_REDIRECTS) return std::unexpected(failure("error following redirect", url, text));
        auto e = failure(transfer.final_headers ? "error reading response body" : "error sending request", url, text);
        // body_failed, status and status_at tell a caller the server had answered before the
        // failure; they stay unset when it failed earlier.
        e.body_failed = transfer.final_headers;
        if (e.body_failed) {
            e.status = transfer.status;
            e.status_at = transfer.status_at;
        }
        e.timed_out = code == CURLE_OPERATION_TIMEDOUT;
        return std::unexpected(e);
    }

    transfer.response.status = transfer.status;
    // After a headers-only stop the status parsed by on_header is kept; otherwise libcurl's final
    // response code replaces it.
    if (!transfer.stopped_at_headers) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    transfer.response.status_at = transfer.status_at;
    char* final_url = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final_url);
    // The URL after redirects, or the requested one when libcurl gives none.
    transfer.response.url = final_url != nullptr ? final_url : url;
    return std::move(transfer.response);
}

// Only increments; exchanges that start afterwards snapshot the new value and are not ended by
// this call.
void end_http_exchanges() { g_exchange_ending.fetch_add(1); }

const HttpClient& http_client() {
    static const HttpClient client;
    return client;
}

std::string form_encode(std::string_view text) { return percent_encode(text, "*-._", true); }

// A fragment is cut off and appended after the parameters; the first separator follows the URL's
// end: "a" gets "?", "a?x=1" gets "&", "a?" or "a?x=1&" get none.
std::string with_query(std::string_view url, const HttpHeaders& query) {
    if (query.empty()) return std::string(url);
    std::string out(url);
    auto hash = out.find('#');
    std::string fragment;
    if (hash != std::string::npos) {
        fragment = out.substr(hash);
        out.erase(hash);
    }
    char sep = out.find('?') == std::string::npos ? '?' : (out.back() == '?' || out.back() == '&' ? '\0' : '&');
    for (const auto& [name, value] : query) {
        if (sep != '\0') out.push_back(sep);
        out += form_encode(name);
        out.push_back('=');
        out += form_encode(value);
        sep = '&';
    }
    return out + fragment;
}

// An unset and an empty variable both fall back, so setting it empty cannot blank the URL.
std::string service_url(const char* env_name, std::string_view fallback) {
    const char* value = std::getenv(env_name);
    if (value != nullptr && *value != '\0') return value;
    return std::string(fallback);
}

}  // namespace venno
