/*
 * Turns raw system readings into the statistics. It pools the machine's batteries into one
 * percent, derives memory use from meminfo text and the processor's busy share from two /proc/stat
 * samples. It also runs the on-demand game sampler. CPU figures flow from cpu_times_from_stat into
 * cpu_busy_share, whose CpuGauge keeps each span between samples at least kMinCpuSpan long.
 * gamer_stats and gamer_sampler_main share one GamerSampler: requests stamp last_request and read
 * the slot, while the thread fills the slot and clears running once requests stop for 15 seconds.
 */
#include "system/power.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace venno {

// An unknown battery percent or CPU figure is written as JSON null rather than left out, so every
// key is always present.
void to_json(json& out, const SystemStats& stats) {
    out = json{{"batteryPercent", stats.battery_percent ? json(*stats.battery_percent) : json(nullptr)},
               {"charging", stats.charging},
               {"memTotal", stats.mem_total},
               {"memUsed", stats.mem_used},
               {"cpu", stats.cpu ? json_f32(*stats.cpu) : json(nullptr)}};
}

// Uses the same null convention as SystemStats, so a sampler that has not measured yet gives
// nulls.
void to_json(json& out, const GamerStats& stats) {
    out = json{{"gpu", stats.gpu ? json_f32(*stats.gpu) : json(nullptr)},
               {"pingMs", stats.ping_ms ? json(*stats.ping_ms) : json(nullptr)}};
}

namespace {

// Rounded share of now over full, e.g. 45 of 60 gives 75. A zero full gives nothing instead of
// dividing by zero. The result can exceed 100 when now is larger than full; battery_from rejects
// that.
std::optional<int> percent_of(std::uint64_t now, std::uint64_t full) {
    if (full == 0) return std::nullopt;
    return static_cast<int>(std::lround(100.0 * static_cast<double>(now) / static_cast<double>(full)));
}

// Sums one pair of readings over every battery; nothing unless all have both.
std::optional<int> pooled(std::span<const PowerSupply* const> batteries, std::optional<std::uint64_t> PowerSupply::*now,
                          std::optional<std::uint64_t> PowerSupply::*full) {
    // Sums are pooled before dividing, so a larger battery weighs more: 10/100 and 45/50 give
    // 55/150, or 37, not the mean of 50.
    std::uint64_t now_sum = 0, full_sum = 0;
    for (const PowerSupply* battery : batteries) {
        if (!(battery->*now) || !(battery->*full)) return std::nullopt;
        now_sum += *(battery->*now);
        full_sum += *(battery->*full);
    }
    // With no batteries, or only zero fulls, full_sum stays 0 and nothing is returned.
    return percent_of(now_sum, full_sum);
}

// The value after "Key:" at the start of a line of /proc/meminfo, in bytes.
std::optional<std::uint64_t> meminfo_bytes(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // The key must be followed directly by a colon, so a key that is merely a prefix of a
        // longer key does not match.
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':') {
            std::string_view rest = line.substr(key.size() + 1);
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
            std::uint64_t kib = 0;
            // from_chars stops at the first non-digit, so the trailing unit after the number is
            // ignored and the figure is taken as KiB.
            auto parsed = std::from_chars(rest.data(), rest.data() + rest.size(), kib);
            if (parsed.ec != std::errc()) return std::nullopt;
            return kib * 1024;
        }
        // A last line without a newline still gets checked, then the scan ends.
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace

BatteryReading battery_from(std::span<const PowerSupply> supplies) {
    std::vector<const PowerSupply*> batteries;
    bool mains = false;
    for (const auto& supply : supplies) {
        // Batteries with scope "Device" are left out; any other battery counts, including one with
        // an empty scope.
        if (supply.type == "Battery" && supply.scope != "Device") batteries.push_back(&supply);
        // Charging means that any online mains or USB-type supply exists, whatever the batteries
        // themselves report.
        if ((supply.type == "Mains" || supply.type.starts_with("USB")) && supply.online) mains = true;
    }
    // With no machine battery the percent is unknown and charging stays false, even on mains.
    if (batteries.empty()) return {};

    // Energy readings are tried first, then charge readings; each needs every battery to have both
    // its now and full values.
    std::optional<int> percent = pooled(batteries, &PowerSupply::energy_now, &PowerSupply::energy_full);
    if (!percent) percent = pooled(batteries, &PowerSupply::charge_now, &PowerSupply::charge_full);
    if (!percent) {
        std::int64_t sum = 0;
        bool all = true;
        for (const PowerSupply* battery : batteries) {
            if (!battery->capacity)
                all = false;
            else
                sum += *battery->capacity;
        }
        // The last resort is the mean of the capacity percents, e.g. 80 and 35 give 57.5, rounded
        // to 58. One battery without a capacity makes the figure unknown.
        if (all)
            percent = static_cast<int>(std::lround(static_cast<double>(sum) / static_cast<double>(batteries.size())));
    }
    // Returning the empty reading also drops charging, which keeps charging false whenever the
    // percent is unknown.
    if (!percent || *percent < 0 || *percent > 100) return {};
    return BatteryReading{percent, mains};
}

MemoryReading memory_from_meminfo(std::string_view text) {
    auto total = meminfo_bytes(text, "MemTotal");
    auto available = meminfo_bytes(text, "MemAvailable");
    if (!total || !available) return {};
    // Used memory is total minus available, clamped to 0 if available exceeds total. For example,
    // 16 GiB total and 10 GiB available give 6 GiB used.
    return MemoryReading{*total, *total >= *available ? *total - *available : 0};
}

std::optional<CpuTimes> cpu_times_from_stat(std::string_view text) {
    // Only the first line is read. It must be the aggregate "cpu " line; the trailing space rules
    // out a per-core line such as "cpu0".
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.starts_with("cpu ")) return std::nullopt;
    line.remove_prefix(4);
    // user nice system idle iowait irq softirq steal; guest time is already
    // inside user and nice.
    std::uint64_t values[8] = {};
    int count = 0;
    // At most eight fields are parsed, and a line that ends earlier is still accepted.
    while (count < 8) {
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (line.empty()) break;
        auto parsed = std::from_chars(line.data(), line.data() + line.size(), values[count]);
        if (parsed.ec != std::errc()) return std::nullopt;
        line.remove_prefix(static_cast<std::size_t>(parsed.ptr - line.data()));
        ++count;
    }
    // With fewer than four fields there is no idle value to use.
    if (count < 4) return std::nullopt;
    CpuTimes times;
    for (int i = 0; i < count; ++i) times.total += values[i];
    // values[4] is zero when only four fields were present, because the array starts zeroed.
    times.idle = values[3] + values[4];
    return times;
}

std::optional<float> cpu_busy_since(std::optional<CpuTimes>& previous, const CpuTimes& now) {
    std::optional<float> busy;
    // A total that did not grow (the same sample again, or a counter reset) gives nothing, but it
    // still becomes the new baseline.
    if (previous && now.total > previous->total) {
        // Idle is clamped so that it cannot go negative if it ran backwards.
        std::uint64_t idle_delta = now.idle >= previous->idle ? now.idle - previous->idle : 0;
        float total = static_cast<float>(now.total - previous->total);
        float idle = static_cast<float>(idle_delta);
        // For example, if the total grew by 400 and idle by 100, the result is 100 × (1 − 0.25) =
        // 75 percent busy.
        busy = 100.0f * std::clamp(1.0f - idle / total, 0.0f, 1.0f);
    }
    previous = now;
    return busy;
}

std::optional<float> cpu_busy_share(CpuGauge& gauge, const CpuTimes& now, std::chrono::steady_clock::time_point at) {
    // Within kMinCpuSpan of the last sample the cached figure is returned and `since` is left
    // untouched, so the open span keeps growing. The first call always samples, because `since` is
    // empty.
    if (gauge.since && at - gauge.taken < kMinCpuSpan) return gauge.last;
    gauge.taken = at;
    // The first sample yields nothing, since cpu_busy_since has no previous sample to compare
    // with.
    gauge.last = cpu_busy_since(gauge.since, now);
    return gauge.last;
}

std::string ping_target() {
    const char* target = std::getenv("VENNO_PING_TARGET");
    // An unset or empty variable falls back to the built-in target.
    return target != nullptr && *target != '\0' ? std::string(target) : std::string("1.1.1.1:443");
}

GamerStats gamer_stats(GamerSampler& sampler, const SamplerWorld& world) {
    // The stamp comes first, so a running sampler that checks now sees the request and keeps
    // going.
    sampler.last_request.store(world.now_secs());
    // Read before a sampler starts, so one that measures at once cannot slip
    // its first sample into the request that started it.
    GamerStats stored = sampler.slot.snapshot();
    // exchange lets only one of several racing callers start a thread. running stays true until
    // the thread ends or the start fails.
    if (!sampler.running.exchange(true)) {
        // A sampler that cannot start is not fatal: the next request tries
        // again, and this one answers what is stored.
        if (!world.start_thread([&sampler, world] { gamer_sampler_main(sampler, world); }))
            sampler.running.store(false);
    }
    return stored;
}

void gamer_sampler_main(GamerSampler& sampler, const SamplerWorld& world) {
    for (std::uint64_t tick = 0;; ++tick) {
        std::uint64_t now = world.now_secs();
        std::uint64_t last = sampler.last_request.load();
        // The sampler stops after 15 seconds without a request. A clock behind the stamp counts as
        // zero elapsed.
        if ((now > last ? now - last : 0) >= 15) break;

        auto gpu = world.gpu();
        // The ping runs on ticks 0, 3, 6 and so on, so the first tick pings at once.
        bool ping_tick = tick % 3 == 0;
        std::optional<std::uint32_t> ping;
        if (ping_tick) ping = world.ping();
        // Both measurements are taken outside the lock, so only the store holds it. On ticks
        // without a ping, the previous ping stays in the slot.
        sampler.slot.with_locked([&](GamerStats& slot) {
            slot.gpu = gpu;
            if (ping_tick) slot.ping_ms = ping;
        });
        if (!world.sleep_tick()) break;
    }
    // Clearing running lets the next gamer_stats call start a fresh sampler.
    sampler.running.store(false);
}

}  // namespace venno
