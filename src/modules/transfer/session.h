#pragma once
// Phone transfer: at most one session at a time, offering files and texts to
// devices on the local network and keeping what they send back. The service
// below owns the only state; the server (server.h) and the expiry check reach
// it through the same lock and only for the session whose token they hold,
// so a request or a timer of an ended session never touches the next one.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/command.h"
#include "kernel/connection_gate.h"
#include "kernel/guarded.h"
#include "kernel/json.h"
#include "kernel/result.h"
#include "modules/transfer/upload.h"

namespace venno {

inline constexpr std::string_view kTransferNoFreePorts = "No hay puertos libres para Venno Transfer";
inline constexpr std::string_view kTransferNoSession = "No hay ninguna sesión activa";

inline constexpr int kTransferFirstPort = 47800;
inline constexpr int kTransferLastPort = 47829;
inline constexpr std::size_t kTransferMaxTextChars = 100'000;

struct SharedFile {
    std::string name;
    std::filesystem::path path;
    std::uint64_t size = 0;  // when it was shared; downloads announce this length
    std::uint32_t downloads = 0;
};

struct ReceivedItem {
    std::string kind;  // "file", "text" or "link"
    std::string name;
    std::string path;
    std::string text;
    std::uint64_t size = 0;
    std::int64_t at = 0;
};
ordered_json to_ordered_json(const ReceivedItem& item);

struct TransferClient {
    std::string ip;
    std::string device;
    std::int64_t last_seen = 0;
};

// Shared by a session and its two threads; the flag only ever goes to true,
// when the session ends.
struct SessionControl {
    std::atomic<bool> stop{false};
};

struct TransferSession {
    std::string token;
    std::string url;
    std::string qr_svg;
    std::vector<SharedFile> files;
    std::vector<std::string> texts;
    std::vector<ReceivedItem> received;  // newest first
    std::string save_dir;
    std::int64_t expires_at = 0;
    std::uint64_t max_mb = 0;
    std::chrono::steady_clock::time_point expiry;
    std::unordered_map<std::string, TransferClient> clients;
    std::shared_ptr<SessionControl> control;
};

// The inactive form of the state, keys in their documented order.
ordered_json inactive_transfer_state();
void emit_transfer_state(const ordered_json& state);

// What a request needs of the current session, copied under the lock.
struct SessionKey {
    std::string token;
    std::uint64_t max_mb = 0;
    std::string save_dir;
};

// ---- the rules of the commands -------------------------------------------------

std::uint64_t transfer_lifetime_minutes(std::optional<std::uint64_t> ttl_min);  // 15; 0 -> 1; at most 240
std::uint64_t transfer_max_mb(std::optional<std::uint64_t> max_mb);             // 2048; 0 -> 1; at most 20480
inline constexpr std::uint64_t kTransferMaxExtendMinutes = 120;

// Regular files only (links followed): anything else — a folder, a FIFO, a
// device — would block or leak a download, so it is skipped silently.
std::vector<SharedFile> shared_files_from_paths(const std::vector<std::string>& paths);

struct TransferStart {
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    std::optional<std::uint64_t> ttl_min;
    std::optional<std::uint64_t> max_mb;
};

std::span<const std::string_view> transfer_events();

// ---- the service -------------------------------------------------------------------

// The expiry check's clock: `now` is the monotonic instant compared with the
// expiry (empty: the steady clock), `poll` the wait between two looks.
struct TransferExpiryClock {
    std::function<std::chrono::steady_clock::time_point()> now = nullptr;
    std::chrono::milliseconds poll{2000};
};

// What the service asks of the program around it.
struct TransferNeighbours {
    // The address a phone reaches this computer on (the interface that
    // carries traffic outward); without one, or when it finds none, the url
    // names 127.0.0.1.
    std::function<std::optional<std::string>()> lan_address = nullptr;
    // The user's Downloads folder; received files go to its "Venno
    // Transfer". Empty (or no function) stands for "none can be named":
    // uploads are then refused.
    std::function<std::filesystem::path()> downloads = nullptr;
    TransferExpiryClock clock{};
    // Runs on each request's thread after its token check, with the route
    // (the third path segment); tests hold a request there.
    std::function<void(std::string_view route)> on_request = nullptr;
    // The pace an upload's body or a download must keep once a worker has
    // it: a phone on the slowest network moves far more, while devices that
    // trickle bytes to hold every worker are cut after the grace.
    MinimumRate pace{std::chrono::seconds(10), 4096};
};

// One look of a session's expiry check: Stopped when its session has ended
// otherwise (nothing sent), Expired when it ended the session itself (the
// inactive state, then "transfer://expired"), Continue while it lives.
enum class ExpiryStep { Continue, Stopped, Expired };

// At most one session at a time, and the threads of every session it
// started: its server (with its workers) and its expiry check. Ending a
// session stops them at once and ends every connection it had: those
// waiting close, an upload still arriving is cut (its partial file goes), a
// download stops, and only an answer already made still goes out. Its
// threads are joined once done, or when the service goes, which also cuts
// what is still being answered.
class TransferService {
public:
    explicit TransferService(TransferNeighbours neighbours);
    ~TransferService();
    TransferService(const TransferService&) = delete;
    TransferService& operator=(const TransferService&) = delete;

    // The five transfer commands.
    std::vector<CommandEntry> commands();

    Result<ordered_json> start(const TransferStart& start);
    Result<ordered_json> add(const std::vector<std::string>& paths, const std::vector<std::string>& texts);
    ordered_json extend(std::uint64_t minutes);
    // Ends the current session, if any, and sends the inactive state (always).
    void stop();

    // The session's state for the front end (the inactive form when there is
    // no session), keys in their documented order.
    ordered_json snapshot() const;
    void publish_state() const;

    // The folder received files go to: the Downloads folder joined with
    // "Venno Transfer"; empty when no Downloads folder can be named.
    std::filesystem::path save_dir() const;

    // ---- what the server of a session asks --------------------------------------
    std::optional<SessionKey> current_session() const;
    // Runs fn on the session under the lock when it is still the session
    // with this token; false (fn not run) otherwise.
    bool with_session(std::string_view token, const std::function<void(TransferSession&)>& fn);
    UploadParts& upload_parts() { return parts_; }
    MinimumRate pace() const { return neighbours_.pace; }
    void request_seen(std::string_view route) const;

    ExpiryStep expiry_step(const SessionControl& control, std::string_view token,
                           std::chrono::steady_clock::time_point now);

private:
    struct Run;
    struct Live {
        std::optional<TransferSession> session;
        std::unique_ptr<Run> run;  // the current session's threads
        // Threads of ended sessions that may still finish a request.
        std::vector<std::unique_ptr<Run>> ending;
    };

    bool end_session_if(const std::function<bool(const TransferSession&)>& which);
    void expiry_loop(std::stop_token stop, std::shared_ptr<SessionControl> control, std::string token);
    std::chrono::steady_clock::time_point now() const;

    const TransferNeighbours neighbours_;
    UploadParts parts_;
    Guarded<Live> live_;
};

}  // namespace venno
