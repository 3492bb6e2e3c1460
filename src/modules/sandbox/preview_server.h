#pragma once
// The loopback preview server: pages handed over with sandbox_put (plugin
// pages and generated previews) are kept in memory and served from
// http://127.0.0.1:PORT/s/ID under a policy chosen by their kind, so that no
// page from outside ever runs on the island's own origin.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/command.h"
#include "kernel/guarded.h"
#include "kernel/result.h"
#include "platform/watch.h"

namespace venno {

inline constexpr std::size_t kSandboxCapacity = 60;
inline constexpr std::size_t kSandboxMaxPageBytes = 5u * 1024 * 1024;
inline constexpr std::string_view kSandboxTooLarge = "Contenido demasiado grande para la vista previa (máx. 5 MB)";

inline constexpr std::string_view kPluginPolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; font-src data:; "
    "media-src data: blob:";
inline constexpr std::string_view kPreviewPolicy =
    "default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval' https://cdn.jsdelivr.net https://unpkg.com "
    "https://esm.sh; style-src 'unsafe-inline' https:; img-src data: blob: https:; font-src data: https:; "
    "media-src data: blob: https:; connect-src https:";

struct SandboxEntry {
    std::string html;
    std::string kind;  // "plugin" or "preview"
    std::chrono::steady_clock::time_point created;
};

// The pages held, at most kSandboxCapacity; the oldest-created goes first.
struct SandboxPages {
    std::unordered_map<std::string, SandboxEntry> pages;

    void put(std::string id, SandboxEntry entry);
    std::optional<SandboxEntry> find(std::string_view id) const;
};

// "plugin" only for exactly "plugin"; every other kind is a preview.
std::string_view sandbox_kind(std::string_view kind);
std::string_view sandbox_policy(std::string_view kind);

// The page id a request target names ("/s/ID", a query or fragment cut off),
// or empty for every other target.
std::string_view sandbox_page_id(std::string_view target);

// Whether a request may be answered given its Origin header: none, "null"
// (the sandboxed frames themselves), the server's own origin or the app's.
bool sandbox_origin_allowed(std::optional<std::string_view> origin, int port, std::string_view app_origin);

// The server's thread, started by the first sandbox_put (not by the setup step).
inline constexpr std::string_view kSandboxThread = "venno-sandbox";

class GatedServer;

// The pages and the server that serves them.
class SandboxService {
public:
    // `app_origin` is the island page's origin, accepted besides the
    // server's own.
    explicit SandboxService(std::string app_origin);
    // Stops the server (the port closes, requests under way are waited for)
    // and joins its thread.
    ~SandboxService();
    SandboxService(const SandboxService&) = delete;
    SandboxService& operator=(const SandboxService&) = delete;

    // sandbox_put.
    std::vector<CommandEntry> commands();

    // Stores the page (starting the server on first use) and answers its address.
    Result<std::string> put(std::string_view html, std::string_view kind);
    // The server's port, 0 until the first put starts it. Any thread.
    int port() const { return port_.load(); }

private:
    Result<int> start_server();

    const std::string app_origin_;
    Guarded<SandboxPages> pages_;
    std::mutex start_lock_;
    std::atomic<int> port_{0};
    // Declared before the thread that runs it, so it goes after the thread.
    std::unique_ptr<GatedServer> server_;
    std::unique_ptr<BackgroundWatch> serving_;
};

// save_generated, save_project_zip, fetch_to_downloads.
std::span<const CommandEntry> sandbox_commands();

}  // namespace venno
