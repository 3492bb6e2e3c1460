#include "modules/sandbox/preview_server.h"

#include <httplib.h>

#include <memory>
#include <system_error>

#include "kernel/files.h"
#include "kernel/random_id.h"
#include "modules/gated_server.h"

namespace venno {
namespace {

// Bounds of the server: a few workers, which take a request only once its
// whole head has arrived, so clients that never finish asking cost no worker
// and pages are served beside them; every client is local, so connections
// are capped in all, not per address.
constexpr std::size_t kWorkers = 4;
constexpr std::size_t kMaxConnections = 128;
constexpr std::chrono::seconds kHeadDeadline{5};
constexpr std::chrono::seconds kReadTimeout{5};
constexpr std::chrono::seconds kWriteTimeout{5};
constexpr std::chrono::seconds kKeepAlive{2};
// 1 << 20 is 1,048,576 bytes. serve never reads a request body, since pages arrive through
// sandbox_put.
constexpr std::size_t kMaxRequestBody = 1u << 20;

// A bad origin, an unknown target and a missing page all get this same answer, so a client cannot
// tell which check refused it.
void answer_not_found(httplib::Response& res) {
    res.status = 404;
    res.set_content("No encontrado", "text/plain; charset=UTF-8");
}

void serve(const Guarded<SandboxPages>& pages, std::string_view app_origin, const httplib::Request& req,
           httplib::Response& res, int port) {
    std::optional<std::string> origin;
    if (req.has_header("Origin")) origin = req.get_header_value("Origin");
    if (!sandbox_origin_allowed(origin, port, app_origin)) return answer_not_found(res);
    auto id = sandbox_page_id(req.target);
    if (id.empty()) return answer_not_found(res);
    // The page is copied out under the lock; the answer is sent without it.
    auto page = pages.with_locked([&](const SandboxPages& held) { return held.find(id); });
    // find returns a copy, so a put that evicts this page meanwhile leaves the response intact.
    if (!page) return answer_not_found(res);
    res.status = 200;
    res.set_header("Content-Security-Policy", std::string(sandbox_policy(page->kind)));
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(page->html), "text/html; charset=utf-8");
}

}  // namespace

// Eviction scans linearly for the smallest created time until there is room, so at most 60 pages
// remain. A replace at full capacity still evicts first, and the page evicted may be the one being
// replaced.
void SandboxPages::put(std::string id, SandboxEntry entry) {
    while (pages.size() >= kSandboxCapacity) {
        auto oldest = pages.begin();
        for (auto it = pages.begin(); it != pages.end(); ++it)
            if (it->second.created < oldest->second.created) oldest = it;
        pages.erase(oldest);
    }
    pages.insert_or_assign(std::move(id), std::move(entry));
}

std::optional<SandboxEntry> SandboxPages::find(std::string_view id) const {
    auto it = pages.find(std::string(id));
    if (it == pages.end()) return std::nullopt;
    return it->second;
}

// The match is case-sensitive, so "Plugin" and "" both become preview.
std::string_view sandbox_kind(std::string_view kind) { return kind == "plugin" ? "plugin" : "preview"; }

std::string_view sandbox_policy(std::string_view kind) {
    return sandbox_kind(kind) == "plugin" ? kPluginPolicy : kPreviewPolicy;
}

// "/s/abc?x=1" gives "abc". "/s/" passes the size test but gives an empty id, which serve refuses.
std::string_view sandbox_page_id(std::string_view target) {
    if (target.size() <= 2 || !target.starts_with("/s/")) return {};
    auto id = target.substr(3);
    return id.substr(0, id.find_first_of("?#"));
}

// The match is exact, so localhost or a trailing slash is refused. The empty check keeps an empty
// Origin header from matching an unset app_origin.
bool sandbox_origin_allowed(std::optional<std::string_view> origin, int port, std::string_view app_origin) {
    if (!origin) return true;
    if (*origin == "null") return true;
    if (*origin == "http://127.0.0.1:" + std::to_string(port)) return true;
    return !app_origin.empty() && *origin == app_origin;
}

SandboxService::SandboxService(std::string app_origin) : app_origin_(std::move(app_origin)) {}

SandboxService::~SandboxService() {
    // The thread stops the server and waits for its workers, which read the
    // pages; only then does the server go.
    serving_.reset();
    server_.reset();
}

std::vector<CommandEntry> SandboxService::commands() {
    return {
        {"sandbox_put", CommandMode::Sync,
         [this](const CommandCall& call) -> Result<json> {
             auto html = VENNO_TRY(call.args.text("html"));
             auto kind = VENNO_TRY(call.args.text("kind"));
             return VENNO_TRY(put(html, kind));
         }},
    };
}

// Binds, starts the workers and the server thread; answers the port.
Result<int> SandboxService::start_server() {
    auto server = std::make_unique<GatedServer>(GateLimits{.workers = kWorkers,
                                                           .thread_name = std::string(kSandboxThread),
                                                           .head_deadline = kHeadDeadline,
                                                           .idle_deadline = kKeepAlive,
                                                           .per_address = kMaxConnections,
                                                           .max_connections = kMaxConnections});
    auto& http = *server;
    http.set_read_timeout(kReadTimeout);
    http.set_write_timeout(kWriteTimeout);
    http.set_payload_max_length(kMaxRequestBody);
    // Port 0 lets the system pick a free port. The handler captures it for the origin check.
    int port = VENNO_TRY(http.bind("127.0.0.1", 0, false));
    // Answering Handled every time means routing is never reached, so serve answers every method
    // and path.
    http.set_pre_routing_handler([this, port](const httplib::Request& req, httplib::Response& res) {
        serve(pages_, app_origin_, req, res, port);
        return httplib::Server::HandlerResponse::Handled;
    });
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 404) answer_not_found(res);
    });
    VENNO_TRY(http.start());
    try {
        // The lambda holds a reference to the GatedServer object. Moving the unique_ptr into
        // server_ keeps that object in place, so the reference stays valid.
        serving_ = std::make_unique<BackgroundWatch>(
            [&http](WatchControl& control) {
                control.set_waker([&http] { http.stop(); });
                // A stop asked before the waker was set wakes nobody.
                if (control.stopping()) http.stop();
                http.run();
                control.set_waker({});
            },
            std::string(kSandboxThread));
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
    server_ = std::move(server);
    return port;
}

Result<std::string> SandboxService::put(std::string_view html, std::string_view kind) {
    // An oversized page is refused before it can start the server.
    if (html.size() > kSandboxMaxPageBytes) return fail(std::string(kSandboxTooLarge));
    int port = 0;
    {
        // The lock makes concurrent first puts start only one server. port_ stays atomic so that
        // port() can read it without the lock.
        std::lock_guard lock(start_lock_);
        port = port_.load();
        if (port == 0) {
            port = VENNO_TRY(start_server());
            port_.store(port);
        }
    }
    std::string id = random_hex_id();
    pages_.with_locked([&](SandboxPages& pages) {
        pages.put(id,
                  SandboxEntry{std::string(html), std::string(sandbox_kind(kind)), std::chrono::steady_clock::now()});
    });
    return "http://127.0.0.1:" + std::to_string(port) + "/s/" + id;
}

}  // namespace venno
