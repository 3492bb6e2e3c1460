// The cloud_status command.
#include "kernel/threads.h"
#include "modules/extras/cloud.h"

namespace venno {

namespace {

Result<json> cloud_status_command(const CommandCall&) {
    try {
        return json(run_blocking([] { return cloud_status_job(default_cloud_sources()); }).get());
    } catch (const std::exception&) {
        return json::array();  // the blocking pool refused the job (shutting down)
    }
}

}  // namespace

std::span<const CommandEntry> cloud_commands() {
    static const CommandEntry kCommands[] = {
        {"cloud_status", CommandMode::Async, cloud_status_command},
    };
    return kCommands;
}

}  // namespace venno
