#include "modules/transfer/session.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "kernel/clock.h"
#include "kernel/events.h"
#include "kernel/guarded.h"
#include "kernel/paths.h"
#include "kernel/random_id.h"
#include "kernel/threads.h"
#include "kernel/unicode.h"
#include "modules/transfer/qr.h"
#include "modules/transfer/server.h"
#include "modules/transfer/upload.h"

namespace venno {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kDefaultMinutes = 15;
constexpr std::uint64_t kMaxMinutes = 240;
constexpr std::uint64_t kDefaultMaxMb = 2048;
constexpr std::uint64_t kMaxMaxMb = 20480;
constexpr auto kExpiryPoll = std::chrono::seconds(2);

// What an expiry thread finds in the slot.
enum class Look { Alive, Gone, Due };

// Never destroyed: session threads may still look at them while the process
// exits.
Guarded<std::optional<TransferSession>>& slot() {
    static auto* session = new Guarded<std::optional<TransferSession>>;
    return *session;
}

Guarded<std::optional<std::string> (*)()>& lan_probe() {
    static auto* probe = new Guarded<std::optional<std::string> (*)()>;
    return *probe;
}

Guarded<std::filesystem::path (*)()>& downloads_probe() {
    static auto* probe = new Guarded<std::filesystem::path (*)()>;
    return *probe;
}

Guarded<TransferExpiryClock>& expiry_clock() {
    static auto* clock = new Guarded<TransferExpiryClock>;
    return *clock;
}

ordered_json state_of(const TransferSession& s) {
    ordered_json files = ordered_json::array();
    for (const auto& f : s.files) {
        ordered_json file;
        file["name"] = f.name;
        file["size"] = f.size;
        file["downloads"] = f.downloads;
        files.push_back(std::move(file));
    }
    ordered_json received = ordered_json::array();
    for (const auto& item : s.received) received.push_back(to_ordered_json(item));
    ordered_json clients = ordered_json::array();
    for (const auto& [ip, c] : s.clients) {
        ordered_json client;
        client["ip"] = c.ip;
        client["device"] = c.device;
        client["lastSeen"] = c.last_seen;
        clients.push_back(std::move(client));
    }
    ordered_json out;
    out["active"] = true;
    out["url"] = s.url;
    out["qrSvg"] = s.qr_svg;
    out["expiresAt"] = s.expires_at;
    out["files"] = std::move(files);
    out["texts"] = s.texts;
    out["received"] = std::move(received);
    out["clients"] = std::move(clients);
    out["maxMb"] = s.max_mb;
    out["saveDir"] = s.save_dir;
    return out;
}

// A kept text: the first 100,000 characters, as they are.
std::string cut_text(std::string_view text) { return std::string(utf8_prefix(text, kTransferMaxTextChars)); }

bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

// Takes the session out of the slot when `which` accepts it, ending it.
bool end_session_if(const std::function<bool(const TransferSession&)>& which) {
    bool ended = slot().with_locked([&](std::optional<TransferSession>& s) {
        if (!s || !which(*s)) return false;
        s->control->stop.store(true);
        s.reset();
        return true;
    });
    return ended;
}

std::string lan_address() {
    auto probe = lan_probe().snapshot();
    if (probe == nullptr) return "127.0.0.1";
    return probe().value_or("127.0.0.1");
}

void expiry_main(std::shared_ptr<SessionControl> control, std::string token) {
    for (;;) {
        auto clock = transfer_expiry_clock();
        clock.pause();
        if (transfer_expiry_step(*control, token, clock.now()) != ExpiryStep::Continue) return;
    }
}

}  // namespace

ordered_json to_ordered_json(const ReceivedItem& item) {
    ordered_json out;
    out["kind"] = item.kind;
    out["name"] = item.name;
    out["path"] = item.path;
    out["text"] = item.text;
    out["size"] = item.size;
    out["at"] = item.at;
    return out;
}

ordered_json inactive_transfer_state() {
    ordered_json out;
    out["active"] = false;
    out["url"] = "";
    out["qrSvg"] = "";
    out["expiresAt"] = 0;
    out["files"] = ordered_json::array();
    out["texts"] = ordered_json::array();
    out["received"] = ordered_json::array();
    out["clients"] = ordered_json::array();
    out["maxMb"] = 0;
    out["saveDir"] = "";
    return out;
}

ordered_json transfer_snapshot() {
    return slot().with_locked(
        [](const std::optional<TransferSession>& s) { return s ? state_of(*s) : inactive_transfer_state(); });
}

void emit_transfer_state(const ordered_json& state) {
    // The event layer carries plain values; the page reads keys, not order.
    emit_json("transfer://state", json::parse(state.dump(-1, ' ', false, ordered_json::error_handler_t::replace)));
}

void publish_transfer_state() { emit_transfer_state(transfer_snapshot()); }

void transfer_stop_session() {
    end_session_if([](const TransferSession&) { return true; });
    emit_transfer_state(inactive_transfer_state());
}

std::optional<SessionKey> current_transfer_session() {
    return slot().with_locked([](const std::optional<TransferSession>& s) -> std::optional<SessionKey> {
        if (!s) return std::nullopt;
        return SessionKey{s->token, s->max_mb, s->save_dir};
    });
}

bool with_transfer_session(std::string_view token, const std::function<void(TransferSession&)>& fn) {
    return slot().with_locked([&](std::optional<TransferSession>& s) {
        if (!s || s->token != token) return false;
        fn(*s);
        return true;
    });
}

std::uint64_t transfer_lifetime_minutes(std::optional<std::uint64_t> ttl_min) {
    auto minutes = ttl_min.value_or(kDefaultMinutes);
    if (minutes > kMaxMinutes) return kMaxMinutes;
    return minutes == 0 ? 1 : minutes;
}

std::uint64_t transfer_max_mb(std::optional<std::uint64_t> max_mb) {
    auto mb = max_mb.value_or(kDefaultMaxMb);
    if (mb > kMaxMaxMb) return kMaxMaxMb;
    return mb == 0 ? 1 : mb;
}

std::vector<SharedFile> shared_files_from_paths(const std::vector<std::string>& paths) {
    std::vector<SharedFile> files;
    for (const auto& text : paths) {
        std::filesystem::path path(text);
        auto name = path.filename().string();
        if (name.empty() || name == "." || name == "..") continue;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back(SharedFile{utf8_lossy(name), path, static_cast<std::uint64_t>(st.st_size), 0});
    }
    return files;
}

std::filesystem::path transfer_save_dir() {
    auto probe = downloads_probe().snapshot();
    auto downloads = probe != nullptr ? probe() : downloads_dir();
    if (downloads.empty()) return {};
    return downloads / "Venno Transfer";
}

Result<ordered_json> transfer_start(const TransferStart& start) {
    transfer_stop_session();
    auto token = random_hex_id();
    auto control = std::make_shared<SessionControl>();
    auto server = VENNO_TRY(transfer_bind(control, "0.0.0.0", kTransferFirstPort, kTransferLastPort));
    const int port = transfer_server_port(*server);
    TransferSession session;
    session.token = token;
    session.url = "http://" + lan_address() + ":" + std::to_string(port) + "/t/" + token;
    const auto minutes = transfer_lifetime_minutes(start.ttl_min);
    session.qr_svg = transfer_qr_svg(session.url);
    const auto now = static_cast<std::int64_t>(now_unix_ms());
    session.files = shared_files_from_paths(start.paths);
    for (const auto& text : start.texts) {
        auto cut = cut_text(text);
        if (!is_blank(cut)) session.texts.push_back(std::move(cut));
    }
    session.max_mb = transfer_max_mb(start.max_mb);
    const auto save_dir = transfer_save_dir();
    // What uploads cut short by a killed run left; nothing else is touched.
    remove_abandoned_uploads(save_dir);
    session.save_dir = utf8_lossy(save_dir.string());
    session.control = control;
    session.expiry = transfer_expiry_clock().now() + std::chrono::minutes(minutes);
    session.expires_at = now + static_cast<std::int64_t>(minutes) * 60'000;
    slot().with_locked([&](std::optional<TransferSession>& s) { s = std::move(session); });

    // A thread that cannot start refuses the session; the program goes on.
    auto refuse = [&](std::string text) -> Result<ordered_json> {
        if (end_session_if([&](const TransferSession& s) { return s.token == token; }))
            emit_transfer_state(inactive_transfer_state());
        return fail(std::move(text));
    };
    auto holder = std::make_shared<TransferServerPtr>(std::move(server));
    auto serving =
        spawn_named_thread(std::string(kTransferThread), [holder] { transfer_serve_loop(std::move(*holder)); });
    if (!serving) return refuse(serving.error());
    auto expiring = spawn_named_thread(std::string(kTransferThread), [control, token] { expiry_main(control, token); });
    if (!expiring) return refuse(expiring.error());
    auto answer = transfer_snapshot();
    publish_transfer_state();
    return answer;
}

Result<ordered_json> transfer_add(const std::vector<std::string>& paths, const std::vector<std::string>& texts) {
    bool found = slot().with_locked([&](std::optional<TransferSession>& s) {
        if (!s) return false;
        auto files = shared_files_from_paths(paths);
        s->files.insert(s->files.end(), files.begin(), files.end());
        for (const auto& text : texts)
            if (!is_blank(text)) s->texts.push_back(cut_text(text));
        return true;
    });
    if (!found) return fail(std::string(kTransferNoSession));
    publish_transfer_state();
    return transfer_snapshot();
}

ordered_json transfer_extend(std::uint64_t minutes) {
    const auto m = std::min(minutes, kTransferMaxExtendMinutes);
    slot().with_locked([&](std::optional<TransferSession>& s) {
        if (!s) return;
        s->expiry += std::chrono::minutes(m);
        s->expires_at += static_cast<std::int64_t>(m) * 60'000;
    });
    publish_transfer_state();
    return transfer_snapshot();
}

void transfer_stop() { transfer_stop_session(); }

void set_transfer_lan_probe(std::optional<std::string> (*probe)()) { lan_probe().set(probe); }

void set_transfer_downloads_probe(std::filesystem::path (*probe)()) { downloads_probe().set(probe); }

void set_transfer_expiry_clock(TransferExpiryClock clock) { expiry_clock().set(std::move(clock)); }

TransferExpiryClock transfer_expiry_clock() {
    auto clock = expiry_clock().snapshot();
    if (!clock.now) clock.now = [] { return Clock::now(); };
    if (!clock.pause) clock.pause = [] { std::this_thread::sleep_for(kExpiryPoll); };
    return clock;
}

ExpiryStep transfer_expiry_step(const SessionControl& control, std::string_view token, Clock::time_point now) {
    if (control.stop.load()) return ExpiryStep::Stopped;
    const auto look = slot().with_locked([&](const std::optional<TransferSession>& s) {
        if (!s || s->token != token) return Look::Gone;
        return now >= s->expiry ? Look::Due : Look::Alive;
    });
    if (look == Look::Alive) return ExpiryStep::Continue;
    // Only its own session: one stopped or replaced meanwhile is not expired.
    if (look == Look::Gone || !end_session_if([&](const TransferSession& s) { return s.token == token; }))
        return ExpiryStep::Stopped;
    emit_transfer_state(inactive_transfer_state());
    emit_event("transfer://expired");
    return ExpiryStep::Expired;
}

}  // namespace venno
