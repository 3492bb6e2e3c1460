// The status commands of this area: drives, system and game statistics.
#include <system_error>
#include <thread>
#include <utility>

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

std::pair<SystemStats, std::chrono::steady_clock::time_point> PowerService::read_stats(
    std::chrono::steady_clock::time_point at) {
    return cpu_.with_locked([at](CpuGauge& cpu) {
        auto stats = read_system_stats(StatsSources{}, cpu, at);
        return std::pair{stats, at + cpu_first_figure_in(cpu, at)};
    });
}

void PowerService::answer_system_stats(const Responder& responder) {
    const auto now = std::chrono::steady_clock::now();
    auto [stats, figure_at] = read_stats(now);
    // A first span has just opened: the answer waits for its figure, off the
    // main loop, rather than show none until the next poll. When no job can
    // start it answers now, without.
    if (!stats.cpu && figure_at > now && spawn_blocking([this, figure_at, responder] {
            std::this_thread::sleep_until(figure_at);
            responder.respond(json(read_stats(std::chrono::steady_clock::now()).first));
        }))
        return;
    responder.respond(json(stats));
}

std::vector<CommandEntry> PowerService::commands() {
    // Both only read what is at hand (the sampler measures on its own
    // thread), so they answer on the main thread.
    return {
        queued_command("system_stats",
                       [this](const CommandCall&, const Responder& responder) { answer_system_stats(responder); }),
        {"gamer_stats", CommandMode::Sync,
         [this](const CommandCall&) -> Result<json> { return json(gamer_stats(sampler_, world_)); }},
    };
}

}  // namespace venno
