// The status commands of this area: drives, system and game statistics.
#include "kernel/threads.h"
#include "system/power.h"
#include "system/storage.h"

namespace venno {
namespace {

Result<json> storage_drives_command(const CommandCall&) {
    try {
        return json(run_blocking([] { return list_drives(); }).get());
    } catch (const std::exception&) {
        // The blocking pool refused the job (shutting down).
        return json::array();
    }
}

Result<json> system_stats_command(const CommandCall&) {
    static auto& previous = *new Guarded<std::optional<CpuTimes>>;
    return previous.with_locked(
        [](std::optional<CpuTimes>& cpu) { return json(read_system_stats(StatsSources{}, cpu)); });
}

Result<json> gamer_stats_command(const CommandCall&) {
    static GamerSampler sampler;
    static const SamplerWorld world = real_sampler_world();
    return json(gamer_stats(sampler, world));
}

}  // namespace

std::span<const CommandEntry> storage_commands() {
    static const CommandEntry kCommands[] = {
        {"storage_drives", CommandMode::Async, storage_drives_command},
    };
    return kCommands;
}

std::span<const CommandEntry> power_commands() {
    // Both only read what is at hand (the sampler measures on its own
    // thread), so they answer on the main thread.
    static const CommandEntry kCommands[] = {
        {"system_stats", CommandMode::Sync, system_stats_command},
        {"gamer_stats", CommandMode::Sync, gamer_stats_command},
    };
    return kCommands;
}

}  // namespace venno
