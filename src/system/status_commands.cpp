// The status commands of this area: drives, system and game statistics.
#include <system_error>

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

}  // namespace

std::span<const CommandEntry> storage_commands() {
    static const CommandEntry kCommands[] = {
        {"storage_drives", CommandMode::Async, storage_drives_command},
    };
    return kCommands;
}

PowerService::PowerService() : world_(real_sampler_world()) {
    world_.sleep_tick = [this] { return stop_.sleep_for(std::chrono::seconds(1)); };
    world_.start_thread = [this](std::function<void()> body) { return start_sampler(std::move(body)); };
}

PowerService::~PowerService() {
    stop_.stop();
    std::lock_guard lock(thread_mutex_);
    if (thread_.joinable()) thread_.join();
}

bool PowerService::start_sampler(std::function<void()> body) {
    std::lock_guard lock(thread_mutex_);
    if (stop_.stopping()) return false;
    // Only called once the last sampler marked itself stopped: it is
    // returning, so the join is short.
    if (thread_.joinable()) thread_.join();
    try {
        thread_ = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

std::vector<CommandEntry> PowerService::commands() {
    // Both only read what is at hand (the sampler measures on its own
    // thread), so they answer on the main thread.
    return {
        {"system_stats", CommandMode::Sync,
         [this](const CommandCall&) -> Result<json> {
             return cpu_.with_locked([](CpuGauge& cpu) {
                 return json(read_system_stats(StatsSources{}, cpu, std::chrono::steady_clock::now()));
             });
         }},
        {"gamer_stats", CommandMode::Sync,
         [this](const CommandCall&) -> Result<json> { return json(gamer_stats(sampler_, world_)); }},
    };
}

}  // namespace venno
