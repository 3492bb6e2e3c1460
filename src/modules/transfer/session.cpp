/*
 * Runs the phone transfer service, where one lock guards a single slot holding the current
 * session. start builds a session, places it in the slot, and then starts two threads for it: the
 * server and the expiry check. Each thread adds itself to the run's running count and removes
 * itself as its last step. Ending a session clears the slot and moves its run to the ending list,
 * which later calls prune once the run has finished; the destructor instead cuts requests and
 * joins every run. The front end receives the state as key-ordered JSON from snapshot and
 * publish_state.
 */
#include "modules/transfer/session.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "kernel/clock.h"
#include "kernel/events.h"
#include "kernel/random_id.h"
#include "kernel/threads.h"
#include "kernel/unicode.h"
#include "modules/transfer/qr.h"
#include "modules/transfer/server.h"
#include "modules/transfer/upload.h"

namespace venno {
namespace {

using Clock = std::chrono::steady_clock;

// Defaults and caps applied by transfer_lifetime_minutes and transfer_max_mb below.
constexpr std::uint64_t kDefaultMinutes = 15;
constexpr std::uint64_t kMaxMinutes = 240;
constexpr std::uint64_t kDefaultMaxMb = 2048;
constexpr std::uint64_t kMaxMaxMb = 20480;

// What an expiry check finds in the slot.
enum class Look { Alive, Gone, Due };

// Builds the active state with the same keys, in the same order, as inactive_transfer_state. It is
// called under the lock from snapshot. The clients array follows the unordered_map's iteration
// order, so its order is unspecified.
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

// A text made only of Unicode whitespace counts as blank and is not kept.
bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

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

// The replace handler turns invalid UTF-8 in names or texts into replacement characters instead of
// throwing. The reparse into plain json drops the key order.
void emit_transfer_state(const ordered_json& state) {
    // The event layer carries plain values; the page reads keys, not order.
    emit_json("transfer://state", json::parse(state.dump(-1, ' ', false, ordered_json::error_handler_t::replace)));
}

// Examples: no value gives 15, 0 gives 1, and 500 gives 240.
std::uint64_t transfer_lifetime_minutes(std::optional<std::uint64_t> ttl_min) {
    auto minutes = ttl_min.value_or(kDefaultMinutes);
    if (minutes > kMaxMinutes) return kMaxMinutes;
    return minutes == 0 ? 1 : minutes;
}

// Examples: no value gives 2048, 0 gives 1, and 30000 gives 20480.
std::uint64_t transfer_max_mb(std::optional<std::uint64_t> max_mb) {
    auto mb = max_mb.value_or(kDefaultMaxMb);
    if (mb > kMaxMaxMb) return kMaxMaxMb;
    return mb == 0 ? 1 : mb;
}

// Returns the shared files in input order, skipping bad paths silently; an empty input gives an
// empty list.
std::vector<SharedFile> shared_files_from_paths(const std::vector<std::string>& paths) {
    std::vector<SharedFile> files;
    for (const auto& text : paths) {
        std::filesystem::path path(text);
        auto name = path.filename().string();
        // A path ending in a separator has an empty filename, so it is skipped like "." and "..".
        if (name.empty() || name == "." || name == "..") continue;
        struct stat st {};
        // stat follows symbolic links, and the size recorded here is the size at the time of
        // sharing.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back(SharedFile{utf8_lossy(name), path, static_cast<std::uint64_t>(st.st_size), 0});
    }
    return files;
}

// The threads of one session: its server and its expiry check. Each body
// counts itself out as its last step, so a finished run joins at once.
struct TransferService::Run {
    // Owns the session's server, so the server lives until this run is destroyed, after both
    // threads have been joined.
    Run(std::shared_ptr<SessionControl> c, TransferServerPtr s) : control(std::move(c)), server(std::move(s)) {}
    std::shared_ptr<SessionControl> control;
    TransferServerPtr server;
    std::atomic<int> running{0};
    std::jthread serving;
    std::jthread expiring;

    // The shared flag is set before the stop requests, so an expiry check that wakes will see
    // Stopped first.
    void stop() {
        control->stop.store(true);
        serving.request_stop();
        expiring.request_stop();
    }
    bool finished() const { return running.load() == 0; }
};

TransferService::TransferService(TransferNeighbours neighbours) : neighbours_(std::move(neighbours)) {}

// The runs are moved out under the lock, so cutting and joining happen with the lock released.
TransferService::~TransferService() {
    std::vector<std::unique_ptr<Run>> runs;
    live_.with_locked([&](Live& live) {
        if (live.session) live.session->control->stop.store(true);
        live.session.reset();
        if (live.run) runs.push_back(std::move(live.run));
        for (auto& run : live.ending) runs.push_back(std::move(run));
        live.ending.clear();
    });
    // A phone still sending, or gone silent, is cut rather than waited for,
    // so every thread joins promptly. The cut comes first: a server told to
    // stop ends its requests for reading only, and an upload cut that way
    // would still answer its error to the phone.
    for (auto& run : runs) {
        transfer_cut_requests(*run->server);
        run->stop();
    }
    runs.clear();  // joined outside the lock: their requests may still take it
}

std::chrono::steady_clock::time_point TransferService::now() const {
    // An injected clock lets the expiry be driven without real time passing.
    return neighbours_.clock.now ? neighbours_.clock.now() : Clock::now();
}

ordered_json TransferService::snapshot() const {
    return live_.with_locked(
        [](const Live& live) { return live.session ? state_of(*live.session) : inactive_transfer_state(); });
}

void TransferService::publish_state() const { emit_transfer_state(snapshot()); }

std::optional<SessionKey> TransferService::current_session() const {
    return live_.with_locked([](const Live& live) -> std::optional<SessionKey> {
        if (!live.session) return std::nullopt;
        return SessionKey{live.session->token, live.session->max_mb, live.session->save_dir};
    });
}

// fn runs while the lock is held. A request whose token no longer matches, because its session has
// ended or been replaced, gets false and changes nothing.
bool TransferService::with_session(std::string_view token, const std::function<void(TransferSession&)>& fn) {
    return live_.with_locked([&](Live& live) {
        if (!live.session || live.session->token != token) return false;
        fn(*live.session);
        return true;
    });
}

void TransferService::request_seen(std::string_view route) const {
    if (neighbours_.on_request) neighbours_.on_request(route);
}

// Takes the session out of the slot when `which` accepts it, ending it: its
// threads are told to stop and join later, once done (a request may still
// be finishing; the caller may be the expiry check itself). Runs of ended
// sessions that have finished are joined here, on every call.
bool TransferService::end_session_if(const std::function<bool(const TransferSession&)>& which) {
    return live_.with_locked([&](Live& live) {
        // Destroying a finished run joins its jthreads; they have already counted themselves out,
        // so the join only waits for the end of their bodies.
        std::erase_if(live.ending, [](const std::unique_ptr<Run>& run) { return run->finished(); });
        if (!live.session || !which(*live.session)) return false;
        // The flag goes up before the session leaves the slot, so any thread holding this control
        // stops on its next look.
        live.session->control->stop.store(true);
        live.session.reset();
        if (live.run) {
            live.run->stop();
            live.ending.push_back(std::move(live.run));
        }
        return true;
    });
}

// The inactive state is sent even when there was no session.
void TransferService::stop() {
    end_session_if([](const TransferSession&) { return true; });
    emit_transfer_state(inactive_transfer_state());
}

std::filesystem::path TransferService::save_dir() const {
    auto downloads = neighbours_.downloads ? neighbours_.downloads() : std::filesystem::path();
    if (downloads.empty()) return {};
    return downloads / "Venno Transfer";
}

// The local mutex and condition variable exist only to make a stoppable timed wait. The predicate
// is always false, so each wait ends on the poll timeout or on a stop request, and then one expiry
// step runs.
void TransferService::expiry_loop(std::stop_token stop, std::shared_ptr<SessionControl> control, std::string token) {
    std::mutex mutex;
    std::condition_variable_any wake;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, neighbours_.clock.poll, [] { return false; });
        }
        if (stop.stop_requested()) return;
        if (expiry_step(*control, token, now()) != ExpiryStep::Continue) return;
    }
}

// The earlier session, if any, is ended first. A bind failure then returns with nothing placed in
// the slot, but the earlier session stays ended.
Result<ordered_json> TransferService::start(const TransferStart& start) {
    stop();
    auto token = random_hex_id();
    auto control = std::make_shared<SessionControl>();
    auto server = VENNO_TRY(transfer_bind(*this, "0.0.0.0", kTransferFirstPort, kTransferLastPort));
    const int port = transfer_server_port(*server);
    TransferSession session;
    session.token = token;
    const auto lan = neighbours_.lan_address ? neighbours_.lan_address() : std::nullopt;
    session.url = "http://" + lan.value_or("127.0.0.1") + ":" + std::to_string(port) + "/t/" + token;
    const auto minutes = transfer_lifetime_minutes(start.ttl_min);
    session.qr_svg = transfer_qr_svg(session.url);
    const auto now_ms = static_cast<std::int64_t>(now_unix_ms());
    session.files = shared_files_from_paths(start.paths);
    for (const auto& text : start.texts) {
        auto cut = cut_text(text);
        if (!is_blank(cut)) session.texts.push_back(std::move(cut));
    }
    session.max_mb = transfer_max_mb(start.max_mb);
    const auto folder = save_dir();
    // What uploads cut short by a killed run left; nothing else is touched.
    remove_abandoned_uploads(parts_, folder);
    session.save_dir = utf8_lossy(folder.string());
    session.control = control;
    // Expiry is tracked twice: the steady instant is compared by the expiry check, and the Unix
    // milliseconds are shown to the front end (15 minutes adds 900,000 ms).
    session.expiry = now() + std::chrono::minutes(minutes);
    session.expires_at = now_ms + static_cast<std::int64_t>(minutes) * 60'000;

    // The threads start once the session is in the slot, where they look.
    auto started = live_.with_locked([&](Live& live) -> Result<void> {
        live.session = std::move(session);
        live.run = std::make_unique<Run>(control, std::move(server));
        Run& run = *live.run;
        // Each count is added before its thread starts and taken back if the start throws, so a
        // thread that finishes at once cannot bring the count below its real value. Capturing &run
        // is valid because Run lives on the heap, and moving the unique_ptr later does not move
        // the object.
        try {
            run.running.fetch_add(1);
            try {
                run.serving = std::jthread([&run](std::stop_token stop) {
                    name_current_thread(std::string(kTransferThread));
                    transfer_serve(*run.server, stop);
                    run.running.fetch_sub(1);
                });
            } catch (...) {
                run.running.fetch_sub(1);
                throw;
            }
            run.running.fetch_add(1);
            try {
                run.expiring = std::jthread([this, &run, control, token](std::stop_token stop) {
                    name_current_thread(std::string(kTransferThread));
                    expiry_loop(stop, control, token);
                    run.running.fetch_sub(1);
                });
            } catch (...) {
                run.running.fetch_sub(1);
                throw;
            }
        } catch (const std::system_error& e) {
            // If the second thread fails, the first is already serving; the refusal below ends it
            // through end_session_if.
            return fail(e.what());
        }
        return {};
    });
    // A thread that cannot start refuses the session; the program goes on.
    if (!started) {
        // The session is ended only if it is still this token's session.
        if (end_session_if([&](const TransferSession& s) { return s.token == token; }))
            emit_transfer_state(inactive_transfer_state());
        return fail(started.error());
    }
    // The returned answer and the published state are taken from separate snapshots.
    auto answer = snapshot();
    publish_state();
    return answer;
}

// Fails with kTransferNoSession when there is no session. The new files are stat'ed while the lock
// is held.
Result<ordered_json> TransferService::add(const std::vector<std::string>& paths,
                                          const std::vector<std::string>& texts) {
    bool found = live_.with_locked([&](Live& live) {
        if (!live.session) return false;
        auto& s = *live.session;
        auto files = shared_files_from_paths(paths);
        s.files.insert(s.files.end(), files.begin(), files.end());
        for (const auto& text : texts)
            if (!is_blank(text)) s.texts.push_back(cut_text(text));
        return true;
    });
    if (!found) return fail(std::string(kTransferNoSession));
    publish_state();
    return snapshot();
}

// Each call adds at most 120 minutes, to both forms of the expiry. With no session nothing
// changes, and the inactive state is still published and returned.
ordered_json TransferService::extend(std::uint64_t minutes) {
    const auto m = std::min(minutes, kTransferMaxExtendMinutes);
    live_.with_locked([&](Live& live) {
        if (!live.session) return;
        live.session->expiry += std::chrono::minutes(m);
        live.session->expires_at += static_cast<std::int64_t>(m) * 60'000;
    });
    publish_state();
    return snapshot();
}

ExpiryStep TransferService::expiry_step(const SessionControl& control, std::string_view token, Clock::time_point now) {
    // The flag is read without the lock; once it is set, the check ends without sending any event.
    if (control.stop.load()) return ExpiryStep::Stopped;
    const auto look = live_.with_locked([&](const Live& live) {
        if (!live.session || live.session->token != token) return Look::Gone;
        return now >= live.session->expiry ? Look::Due : Look::Alive;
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
