#include "modules/transfer/server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>

#include "kernel/ascii.h"
#include "kernel/clock.h"
#include "kernel/events.h"
#include "kernel/fd.h"
#include "kernel/threads.h"
#include "kernel/unicode.h"
#include "kernel/url.h"
#include "modules/gated_server.h"
#include "modules/transfer/phone_page.h"
#include "modules/transfer/upload.h"

namespace venno {

struct TransferServer {
    TransferServer(GateLimits limits, GatedServer::Quick quick) : http(std::move(limits), std::move(quick)) {}
    GatedServer http;
    int port = 0;
};

void TransferServerDeleter::operator()(TransferServer* server) const { delete server; }

namespace {

using Clock = std::chrono::steady_clock;

// A device must send its whole request head within the head deadline; a
// worker takes the request only then, and the body may pause at most the read
// time-out between two reads, within the session's pace.
constexpr auto kHeadDeadline = std::chrono::seconds(5);
constexpr auto kReadIdle = std::chrono::seconds(30);
constexpr auto kWriteIdle = std::chrono::seconds(30);
// After its answer a connection drains what the phone still sends (a file
// refused for its size keeps coming until the phone reads the refusal), as
// long as a phone on a fair network takes to send this much.
constexpr auto kDrainDeadline = std::chrono::seconds(30);
constexpr std::uint64_t kDrainBytes = 256ULL << 20;
constexpr auto kDownloadProgressEvery = std::chrono::milliseconds(120);
// A POST reaches the server's pattern dispatch, which walks the decoded path
// character by character; no route of a session is anywhere near this long.
constexpr std::size_t kMaxPostPath = 2048;
constexpr std::uint64_t kMiB = 1024 * 1024;
// Threads at the gate: most of a poll's cost is the system's (accept, send,
// close), which two threads already spread; more gain little once the
// machine is busy, and each session starts them all.
constexpr std::size_t kLoops = 2;

void answer_text(httplib::Response& res, int status, std::string_view text) {
    res.status = status;
    res.set_content(std::string(text), "text/plain; charset=UTF-8");
}

void not_found(httplib::Response& res) { answer_text(res, 404, "No encontrado"); }

void answer_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

// Nothing of a session: the request is dropped, which the server answers
// with a bare 500.
void no_session(httplib::Response& res) {
    res.status = 500;
    res.body.clear();
}

void emit_progress(std::string_view dir, const std::string& name, std::uint64_t bytes, std::uint64_t total) {
    emit_json("transfer://progress",
              json{{"bytes", bytes}, {"dir", std::string(dir)}, {"name", name}, {"total", total}});
}

void emit_received(const ReceivedItem& item) {
    emit_json("transfer://received",
              json::parse(to_ordered_json(item).dump(-1, ' ', false, ordered_json::error_handler_t::replace)));
}

// Keeps the item in its own session only; events go out either way.
void keep_received(TransferService& service, const std::string& token, ReceivedItem item) {
    service.with_session(token, [&](TransferSession& s) { s.received.insert(s.received.begin(), item); });
    emit_received(item);
    service.publish_state();
}

void register_client(TransferService& service, const std::string& token, const std::string& ip,
                     std::string_view user_agent) {
    std::string device = device_from_user_agent(user_agent);
    bool is_new = false;
    bool alive = service.with_session(token, [&](TransferSession& s) {
        is_new = !s.clients.contains(ip);
        s.clients.insert_or_assign(ip, TransferClient{ip, device, static_cast<std::int64_t>(now_unix_ms())});
    });
    if (!alive || !is_new) return;
    emit_json("transfer://client", json{{"device", device}, {"ip", ip}});
    service.publish_state();
}

void serve_state(TransferService& service, const std::string& token, httplib::Response& res) {
    json body;
    bool alive = service.with_session(token, [&](TransferSession& s) {
        json files = json::array();
        for (const auto& f : s.files) files.push_back({{"downloads", f.downloads}, {"name", f.name}, {"size", f.size}});
        body = {{"expiresAt", s.expires_at}, {"files", std::move(files)}, {"maxMb", s.max_mb}, {"texts", s.texts}};
    });
    if (!alive) return no_session(res);
    answer_json(res, 200, body);
}

// The download counter rises for a request that names a file, even when the
// file cannot be opened afterwards.
std::optional<SharedFile> count_download(TransferService& service, const std::string& token,
                                         std::optional<std::size_t> index) {
    std::optional<SharedFile> file;
    if (!index) return file;
    service.with_session(token, [&](TransferSession& s) {
        if (*index >= s.files.size()) return;
        s.files[*index].downloads += 1;
        file = s.files[*index];
    });
    return file;
}

// Opens a shared file without waiting on it: only a regular file is served
// (a FIFO or device put at its path since would block the request).
Fd open_shared(const std::filesystem::path& path) {
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return file;
}

struct ProgressReader {
    std::string name;
    Clock::time_point last = Clock::now();
    Fd file;
    std::uint64_t bytes = 0;
    std::uint64_t total = 0;
};

void serve_download(TransferService& service, const std::string& token, std::string_view index_text,
                    const httplib::Request& req, httplib::Response& res) {
    auto file = count_download(service, token, download_index(index_text));
    if (!file) return not_found(res);
    Fd shared = open_shared(file->path);
    if (!shared) return answer_text(res, 410, "No disponible");
    // Whole files only: the announced length is the size recorded when the
    // file was shared, and the progress counts from the start.
    const_cast<httplib::Request&>(req).ranges.clear();
    auto reader = std::make_shared<ProgressReader>();
    reader->name = file->name;
    reader->file = std::move(shared);
    reader->total = file->size;
    res.status = 200;
    res.set_header("Content-Disposition", "attachment; filename*=UTF-8''" + percent_encode(file->name, "-_.~"));
    res.set_content_provider(
        static_cast<std::size_t>(file->size), "application/octet-stream",
        [reader](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::vector<char> buffer(std::min<std::size_t>(length, kTransferUploadBuffer));
            ssize_t n;
            do n = ::pread(reader->file.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
            while (n < 0 && errno == EINTR);
            if (n > 0) reader->bytes += static_cast<std::uint64_t>(n);
            auto now = Clock::now();
            if (now - reader->last > kDownloadProgressEvery || n <= 0 || reader->bytes >= reader->total) {
                reader->last = now;
                emit_progress("out", reader->name, reader->bytes, reader->total);
            }
            // A file that shrank since it was shared cannot fill the length
            // announced: the connection ends rather than send other bytes.
            if (n <= 0) return false;
            return sink.write(buffer.data(), static_cast<std::size_t>(n));
        },
        [reader, &service](bool) { service.publish_state(); });
}

std::string join_path_text(const std::filesystem::path& path) { return utf8_lossy(path.string()); }

void serve_text(TransferService& service, const std::string& token, const httplib::ContentReader& read,
                httplib::Response& res) {
    std::string body;
    read([&](const char* data, std::size_t n) {
        const std::size_t room = kTransferMaxTextChars - body.size();
        body.append(data, std::min(n, room));
        return body.size() < kTransferMaxTextChars;
    });
    std::string text(trim_unicode(utf8_lossy(body)));
    if (!text.empty()) {
        ReceivedItem item;
        item.kind = text.starts_with("http://") || text.starts_with("https://") ? "link" : "text";
        item.text = std::move(text);
        item.at = static_cast<std::int64_t>(now_unix_ms());
        keep_received(service, token, std::move(item));
    }
    answer_json(res, 200, json{{"ok", true}});
}

std::uint64_t announced_length(const httplib::Request& req) {
    if (!req.has_header("Content-Length")) return 0;
    auto text = req.get_header_value("Content-Length");
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        if (value > (UINT64_MAX - 9) / 10) return UINT64_MAX;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

void serve_upload(TransferService& service, const SessionKey& key, const TransferTarget& target,
                  const httplib::Request& req, const httplib::ContentReader& read, httplib::Response& res) {
    auto raw = query_name(target.query);
    // Shown in the panel as it comes, less what would make it read otherwise.
    const std::string name = without_bidi_controls(raw ? transfer_percent_decode(*raw) : std::string("archivo"));
    const std::uint64_t limit = key.max_mb * kMiB;
    const std::uint64_t announced = announced_length(req);
    if (announced > limit)
        return answer_json(res, 413,
                           json{{"error", "Archivo demasiado grande (máx. " + std::to_string(key.max_mb) + " MB)"}});
    UploadRequest upload{key.save_dir, name, limit,
                         [&](std::uint64_t bytes) { emit_progress("in", name, bytes, announced); }};
    auto received =
        receive_transfer_upload(service.upload_parts(), upload, [&read](const UploadSink& sink) { return read(sink); });
    if (!received) return answer_json(res, 500, json{{"error", received.error()}});
    ReceivedItem item;
    item.kind = "file";
    item.name = utf8_lossy(received->path.filename().string());
    item.path = join_path_text(received->path);
    item.size = received->size;
    item.at = static_cast<std::int64_t>(now_unix_ms());
    emit_progress("in", name, received->size, received->size);
    keep_received(service, key.token, std::move(item));
    answer_json(res, 200, json{{"ok", true}});
}

// One request, on a worker. `read` is there for POST only.
void handle_request(TransferService& service, const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader* read) {
    const auto target = split_transfer_target(req.target);
    const std::string& ip = req.remote_addr;
    const std::string user_agent = req.get_header_value("User-Agent");
    auto key = service.current_session();
    if (!key) return no_session(res);
    if (!transfer_token_matches(target, key->token)) return not_found(res);
    register_client(service, key->token, ip, user_agent);
    const std::string_view route = target.segments.size() > 2 ? target.segments[2] : std::string_view();
    service.request_seen(route);
    if (req.method == "GET") {
        if (route.empty()) {
            res.status = 200;
            res.set_header("Cache-Control", "no-store");
            res.set_content(std::string(phone_page()), "text/html; charset=utf-8");
            return;
        }
        if (route == "state") return serve_state(service, key->token, res);
        if (route == "f")
            return serve_download(service, key->token, target.segments.size() > 3 ? target.segments[3] : "", req, res);
    }
    if (req.method == "POST" && read != nullptr) {
        // The phone page sends raw bodies; the library cannot hand a form's
        // body over as it came.
        if ((route == "text" || route == "upload") && req.is_multipart_form_data())
            return answer_json(res, 415, json{{"error", "Formato de envío no admitido"}});
        if (route == "text") return serve_text(service, key->token, *read, res);
        if (route == "upload") return serve_upload(service, *key, target, req, *read, res);
    }
    not_found(res);
}

}  // namespace

bool transfer_answered_at_once(std::string_view head) {
    // Only a request line the library reads the same way: a method, one
    // blank, a target, one blank, a version, nothing else in between.
    const std::string_view line = head.substr(0, head.find("\r\n"));
    if (line.find_first_of("\t\r\n") != std::string_view::npos) return false;
    const auto first = line.find(' ');
    const auto second = line.find(' ', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return false;
    if (line.substr(0, first) != "GET") return false;
    const std::string_view target = line.substr(first + 1, second - first - 1);
    if (target.empty() || second + 1 == line.size()) return false;
    const auto split = split_transfer_target(target);
    const std::string_view route = split.segments.size() > 2 ? split.segments[2] : std::string_view();
    return route.empty() || route == "state";
}

TransferTarget split_transfer_target(std::string_view target) {
    TransferTarget out;
    auto q = target.find('?');
    std::string_view path = target.substr(0, q);
    if (q != std::string_view::npos) out.query = target.substr(q + 1);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    for (;;) {
        auto slash = path.find('/');
        out.segments.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

bool transfer_token_matches(const TransferTarget& target, std::string_view token) {
    if (target.segments.size() < 2 || target.segments[0] != "t") return false;
    std::string_view given = target.segments[1];
    if (given.size() != token.size() || token.empty()) return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < token.size(); ++i) differ |= static_cast<unsigned char>(given[i] ^ token[i]);
    return differ == 0;
}

std::string device_from_user_agent(std::string_view user_agent) {
    const std::string lower = ascii_lower(user_agent);
    if (lower.find("iphone") != std::string::npos) return "iPhone";
    if (lower.find("ipad") != std::string::npos) return "iPad";
    if (lower.find("android") != std::string::npos) return "Android";
    if (lower.find("mac os") != std::string::npos) return "Mac";
    if (lower.find("windows") != std::string::npos) return "PC Windows";
    return "Dispositivo";
}

std::optional<std::string_view> query_name(std::string_view query) {
    for (;;) {
        auto amp = query.find('&');
        auto piece = query.substr(0, amp);
        if (piece.starts_with("name=")) return piece.substr(5);
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

std::string transfer_percent_decode(std::string_view raw) {
    // Form encoding: "+" is a blank. Replaced first, so a "%2B" stays "+".
    std::string text(raw);
    std::ranges::replace(text, '+', ' ');
    return utf8_lossy(percent_decode(text));
}

std::optional<std::size_t> download_index(std::string_view segment) {
    if (segment.starts_with('+')) segment.remove_prefix(1);
    if (segment.empty() || segment.size() > 19) return std::nullopt;
    std::size_t value = 0;
    for (char c : segment) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

Result<TransferServerPtr> transfer_bind(TransferService& service, const std::string& host, int first_port,
                                        int last_port) {
    TransferServerPtr server(new TransferServer({.workers = kTransferWorkers,
                                                 .thread_name = std::string(kTransferThread),
                                                 .head_deadline = kHeadDeadline,
                                                 .idle_deadline = kHeadDeadline,
                                                 .per_address = kTransferPerAddress,
                                                 .max_connections = kTransferConnections,
                                                 .loops = kLoops,
                                                 .accept_on_data = true,
                                                 .reply_idle = kWriteIdle,
                                                 .drain_deadline = kDrainDeadline,
                                                 .drain_bytes = kDrainBytes},
                                                transfer_answered_at_once));
    auto& http = server->http;
    http.set_minimum_rate(service.pace());
    http.set_keep_alive_max_count(1);
    http.set_read_timeout(kReadIdle);
    http.set_write_timeout(kWriteIdle);
    http.set_pre_routing_handler([&service](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "POST") {
            if (req.path.size() <= kMaxPostPath) return httplib::Server::HandlerResponse::Unhandled;
            if (!service.current_session())
                no_session(res);
            else
                not_found(res);
            return httplib::Server::HandlerResponse::Handled;
        }
        handle_request(service, req, res, nullptr);
        return httplib::Server::HandlerResponse::Handled;
    });
    http.Post(R"([\s\S]*)",
              [&service](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
                  handle_request(service, req, res, &read);
              });
    // Address reuse lets a new session take the port of one still closing;
    // no port sharing, so two live servers never split one port.
    bool bound = false;
    for (int port = first_port; port <= last_port && !bound; ++port) {
        if (http.bind(host, port, true)) {
            bound = true;
            server->port = port;
        }
    }
    if (!bound) return fail(std::string(kTransferNoFreePorts));
    VENNO_TRY(http.start());
    return server;
}

int transfer_server_port(const TransferServer& server) { return server.port; }

void transfer_cut_requests(TransferServer& server) { server.http.cut_requests(); }

void transfer_serve(TransferServer& server, std::stop_token stop) {
    // The stop is the server's only way out: it wakes the gate's wait, which
    // otherwise sleeps until a client comes.
    std::stop_callback wake(stop, [&server] { server.http.stop(); });
    server.http.run();
}

}  // namespace venno
