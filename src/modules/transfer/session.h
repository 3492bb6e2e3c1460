#pragma once
// Phone transfer: at most one session at a time, offering files and texts to
// devices on the local network and keeping what they send back. The slot
// below is the only state; the server (server.h) and the expiry thread reach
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
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/command.h"
#include "kernel/json.h"
#include "kernel/result.h"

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

// ---- the slot ---------------------------------------------------------------

// The session's state for the front end (the inactive form when there is no
// session), keys in their documented order.
ordered_json transfer_snapshot();
ordered_json inactive_transfer_state();
void emit_transfer_state(const ordered_json& state);
void publish_transfer_state();
// Ends the current session, if any, and sends the inactive state (always).
void transfer_stop_session();

// What a request needs of the current session, copied under the lock.
struct SessionKey {
    std::string token;
    std::uint64_t max_mb = 0;
    std::string save_dir;
};
std::optional<SessionKey> current_transfer_session();

// Runs fn on the session under the lock when the slot still holds the
// session with this token; false (fn not run) otherwise.
bool with_transfer_session(std::string_view token, const std::function<void(TransferSession&)>& fn);

// ---- the rules of the commands -------------------------------------------------

std::uint64_t transfer_lifetime_minutes(std::optional<std::uint64_t> ttl_min);  // 15; 0 -> 1; at most 240
std::uint64_t transfer_max_mb(std::optional<std::uint64_t> max_mb);             // 2048; 0 -> 1; at most 20480
inline constexpr std::uint64_t kTransferMaxExtendMinutes = 120;

// Regular files only (links followed): anything else — a folder, a FIFO, a
// device — would block or leak a download, so it is skipped silently.
std::vector<SharedFile> shared_files_from_paths(const std::vector<std::string>& paths);

// USERPROFILE's Downloads\Venno Transfer on Windows; here the user's Downloads
// folder (xdg-user-dirs) joined with "Venno Transfer". Empty when no
// Downloads folder can be named: uploads are then refused.
std::filesystem::path transfer_save_dir();

struct TransferStart {
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    std::optional<std::uint64_t> ttl_min;
    std::optional<std::uint64_t> max_mb;
};
Result<ordered_json> transfer_start(const TransferStart& start);
Result<ordered_json> transfer_add(const std::vector<std::string>& paths, const std::vector<std::string>& texts);
ordered_json transfer_extend(std::uint64_t minutes);
void transfer_stop();

std::span<const CommandEntry> transfer_commands();

// ---- seams -----------------------------------------------------------------------

// The address a phone reaches this computer on (the interface that carries
// traffic outward), installed by the setup step; without one, or when it
// finds none, the url names 127.0.0.1.
void set_transfer_lan_probe(std::optional<std::string> (*probe)());

// Where the Downloads folder is, in place of the desktop's answer; empty
// stands for "none can be named". nullptr restores the desktop's.
void set_transfer_downloads_probe(std::filesystem::path (*probe)());

// The expiry thread's clock: `now` is the monotonic instant compared with the
// expiry, `pause` the wait between two looks (2 s).
struct TransferExpiryClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void()> pause;
};
void set_transfer_expiry_clock(TransferExpiryClock clock);  // empty functions: the real clock
TransferExpiryClock transfer_expiry_clock();

// One look of a session's expiry thread: Stopped when its session has ended
// otherwise (nothing sent), Expired when it ended the session itself (the
// inactive state, then "transfer://expired"), Continue while it lives.
enum class ExpiryStep { Continue, Stopped, Expired };
ExpiryStep transfer_expiry_step(const SessionControl& control, std::string_view token,
                                std::chrono::steady_clock::time_point now);

}  // namespace venno
