#pragma once
// System statistics (battery, memory, processor) and the game statistics
// (graphics load and ping) measured by a sampler thread that runs only while
// someone keeps asking.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kernel/command.h"
#include "kernel/guarded.h"
#include "kernel/json.h"
#include "platform/watch.h"

namespace venno {

struct SystemStats {
    std::optional<int> battery_percent;
    bool charging = false;  // on mains power; false whenever the percent is unknown
    std::uint64_t mem_total = 0;
    std::uint64_t mem_used = 0;
    std::optional<float> cpu;
};

struct GamerStats {
    std::optional<float> gpu;
    std::optional<std::uint32_t> ping_ms;
};

void to_json(json& out, const SystemStats& stats);
void to_json(json& out, const GamerStats& stats);

// ---- battery ---------------------------------------------------------------

// One entry of /sys/class/power_supply, as far as the statistics need it.
struct PowerSupply {
    std::string type;   // "Battery", "Mains", "USB" …
    std::string scope;  // "Device" for a mouse's or headset's battery
    bool online = false;
    std::optional<std::uint64_t> energy_now, energy_full, charge_now, charge_full;
    std::optional<std::int64_t> capacity;
};

struct BatteryReading {
    std::optional<int> percent;
    bool charging = false;
};

// The machine's own batteries together: stored ÷ full over all of them, else
// their reported capacity; none, or a figure above 100, is unknown.
BatteryReading battery_from(std::span<const PowerSupply> supplies);

// ---- memory and processor --------------------------------------------------

struct MemoryReading {
    std::uint64_t total = 0;
    std::uint64_t used = 0;
};

// MemTotal − MemAvailable; both 0 when either is missing.
MemoryReading memory_from_meminfo(std::string_view text);

struct CpuTimes {
    std::uint64_t total = 0;
    std::uint64_t idle = 0;  // idle + iowait
};

// The first ("cpu") line of /proc/stat.
std::optional<CpuTimes> cpu_times_from_stat(std::string_view text);

// Busy percent since `previous`, which becomes `now`. Null without a previous
// sample or when the total did not grow.
std::optional<float> cpu_busy_since(std::optional<CpuTimes>& previous, const CpuTimes& now);

// The processor figure the statistics report: the busy share over the span
// since the last figure was taken. A call sooner than `kMinCpuSpan` after it
// gets that figure again and leaves the span open, so callers close together
// (two pollers, a one-off read) do not cut each other's span down to a few
// milliseconds, whose share is mostly noise.
inline constexpr std::chrono::milliseconds kMinCpuSpan{750};

struct CpuGauge {
    std::optional<CpuTimes> since;  // the sample the open span started at
    std::chrono::steady_clock::time_point taken{};
    std::optional<float> last;
};

std::optional<float> cpu_busy_share(CpuGauge& gauge, const CpuTimes& now, std::chrono::steady_clock::time_point at);

// Where the statistics are read. The defaults are the running system's.
struct StatsSources {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
};

std::vector<PowerSupply> read_power_supplies(const StatsSources& sources);
std::optional<float> read_gpu_busy(const StatsSources& sources);

// Reads everything at `at`; `cpu` carries the processor's span between calls.
SystemStats read_system_stats(const StatsSources& sources, CpuGauge& cpu, std::chrono::steady_clock::time_point at);

// ---- game statistics -------------------------------------------------------

// Time to open a TCP connection to "host:port" (a numeric address; IPv6 in
// brackets), in whole milliseconds, at least 1; null on any failure or after
// `limit`. Nothing is sent.
std::optional<std::uint32_t> tcp_connect_ms(std::string_view target, std::chrono::milliseconds limit);

// The ping target: VENNO_PING_TARGET, else 1.1.1.1:443.
std::string ping_target();

// What the sampler uses from the world; tests replace each piece.
struct SamplerWorld {
    std::function<std::uint64_t()> now_secs;  // whole Unix seconds
    std::function<bool()> sleep_tick;         // one second; false: stop now
    std::function<std::optional<float>()> gpu;
    std::function<std::optional<std::uint32_t>()> ping;
    std::function<bool(std::function<void()>)> start_thread;  // false when it cannot start
};

// The running system's clock, graphics load and ping; the sleep and the
// thread come from whoever owns the sampler.
SamplerWorld real_sampler_world();

// The sample slot, the last-request stamp and the running flag.
struct GamerSampler {
    Guarded<GamerStats> slot;
    std::atomic<std::uint64_t> last_request{0};
    std::atomic<bool> running{false};
};

// Stamps the request, starts the sampler when none runs (a thread that cannot
// start leaves it stopped) and answers at once the sample stored when the
// request came: nothing yet on the first request after a start.
GamerStats gamer_stats(GamerSampler& sampler, const SamplerWorld& world);

// The sampler thread's body: one tick a second (graphics load every tick, the
// ping every third) until no request came for 15 seconds, or a sleep is cut
// short by a stop.
void gamer_sampler_main(GamerSampler& sampler, const SamplerWorld& world);

// The statistics commands with their state: the processor's last sample and
// the game sampler, whose thread it owns (stopped and joined with it).
class PowerService {
public:
    PowerService();
    ~PowerService();
    PowerService(const PowerService&) = delete;
    PowerService& operator=(const PowerService&) = delete;

    // system_stats, gamer_stats.
    std::vector<CommandEntry> commands();

private:
    bool start_sampler(std::function<void()> body);

    Guarded<CpuGauge> cpu_;
    GamerSampler sampler_;
    WatchControl stop_;
    std::mutex thread_mutex_;
    std::thread thread_;  // the sampler's, the last one started
    SamplerWorld world_;
};

}  // namespace venno
