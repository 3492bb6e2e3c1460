#pragma once
// Website and server checks: one check per call, at most two attempts, an
// answer classified as online, degraded or offline. The scheduling, history
// and announcements belong to the front end.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kernel/command.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct MonitorResult {
    std::string status;  // "online", "degraded", "offline"
    std::optional<long> http_code;
    std::optional<std::int64_t> latency_ms;
    std::optional<bool> tls_valid;
    std::optional<std::string> error;
    int attempts = 0;
};

// The keys in the order the front end reads them.
ordered_json to_json(const MonitorResult& result);

inline constexpr std::string_view kInvalidUrl = "URL no válida";
inline constexpr std::string_view kInvalidHost = "Host no válido";
inline constexpr std::string_view kTimedOut = "Tiempo de espera agotado";
inline constexpr std::string_view kMonitorUserAgent = "VennoIsland-Monitor/0.1";

// Limits and the clock of a check. Tests shorten the limits and stop the
// pauses; the program uses monitor_defaults().
struct MonitorEnv {
    int attempts = 2;
    std::chrono::milliseconds pause_after_failure{1500};
    std::chrono::milliseconds website_limit{12000};
    std::chrono::milliseconds tcp_limit{6000};
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> pause;
};
MonitorEnv monitor_defaults();

// Classification of an answer.
std::string_view website_status(long code, std::int64_t latency_ms);
std::string_view tcp_status(std::int64_t latency_ms);

// The address a website check fetches: trimmed, "https://" put in front
// unless it starts with "http://" or "https://", then parsed and written
// back (host lower-cased, default port dropped, empty path "/").
Result<std::string> website_address(std::string_view text);

// The same address without "user:password@", for texts that are shown and stored.
std::string address_without_credentials(std::string_view address);

// The host of a server check, trimmed; refused when empty, over 253 bytes,
// holding white space or a '/'.
Result<std::string> server_host(std::string_view text);

// A failed request's text as a check reports it: credentials of the address
// removed and certificate failures named as such.
std::string website_failure_text(std::string_view client_text, std::string_view address);

Result<MonitorResult> check_website(std::string_view url, const MonitorEnv& env);
Result<MonitorResult> check_server(std::string_view host, int port, std::string_view protocol, const MonitorEnv& env);

// OS layer: one TCP connection attempt to host:port that ends by the
// deadline, name resolution included. Empty on success, else the failure text
// (kTimedOut once the deadline passed).
std::optional<std::string> tcp_connect_once(const std::string& host, int port,
                                            std::chrono::steady_clock::time_point deadline);

std::span<const CommandEntry> monitor_commands();

}  // namespace venno
