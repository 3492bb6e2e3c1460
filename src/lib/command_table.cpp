#include "lib/command_table.h"

// The program's command table and event list, joined from each area's lists
// once. A command whose body is not built yet is not listed: the bridge
// answers it "not found".
#include <initializer_list>
#include <string>
#include <vector>

#include "integrations/live_info_commands.h"
#include "integrations/media.h"
#include "kernel/events.h"
#include "kernel/settings/settings.h"
#include "kernel/threads.h"
#include "lib/app_commands.h"
#include "shell/autostart.h"
#include "modules/productivity/media_optimize.h"
#include "modules/productivity/recorder.h"
#include "modules/productivity/tasks.h"
#include "modules/productivity/terminal.h"
#include "modules/productivity/downloads.h"
#include "modules/clipboard/store.h"
#include "modules/sandbox/preview_server.h"
#include "modules/transfer/session.h"
#include "modules/extras/cloud.h"
#include "modules/extras/update_commands.h"
#include "system/power.h"
#include "system/desktop_files.h"
#include "system/storage.h"
#include "system/devices_commands.h"
#include "modules/monitor/monitor.h"
#include "modules/plugins/plugins.h"
#include "window/island_commands.h"

namespace venno {
namespace {

std::string_view name_of(const CommandEntry& entry) { return entry.name; }
std::string_view name_of(std::string_view name) { return name; }

// Every area's list in one, each name once.
template <class T>
std::vector<T> join(std::span<const std::span<const T>> areas, std::string_view repeated) {
    std::vector<T> all;
    for (auto area : areas) all.insert(all.end(), area.begin(), area.end());
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            if (name_of(all[i]) == name_of(all[j])) fatal(std::string(repeated) + std::string(name_of(all[i])));
    return all;
}

std::vector<std::string_view> valid_events(std::vector<std::string_view> names) {
    for (auto name : names)
        if (!is_valid_event_name(name)) fatal("evento no válido: " + std::string(name));
    return names;
}

}  // namespace

std::vector<CommandEntry> join_command_lists(std::initializer_list<std::span<const CommandEntry>> services) {
    std::vector<std::span<const CommandEntry>> areas = {
        // One line per area, each area's list defined beside its bodies.
        live_info_commands(), settings_commands(),  tasks_commands(),    sandbox_commands(),       monitor_commands(),
        autostart_commands(), storage_commands(),   cloud_commands(),    desktop_files_commands(), device_commands(),
        plugins_commands(),   downloads_commands(), compress_commands(),
    };
    // Then the services' lists, checked in the same pass.
    areas.insert(areas.end(), services.begin(), services.end());
    return join<CommandEntry>(areas, "orden repetida: ");
}

std::span<const std::string_view> event_table() {
    static const std::span<const std::string_view> areas[] = {
        // One line per area that emits, each list beside its commands.
        island_events(),   media_events(),     device_events(),    desktop_files_events(),
        transfer_events(), clipboard_events(), downloads_events(), compress_events(),
        recorder_events(), update_events(),    app_events(),
    };
    static const std::vector<std::string_view> events =
        valid_events(join<std::string_view>(areas, "evento repetido: "));
    return events;
}

std::string_view command_mode_name(CommandMode mode) {
    switch (mode) {
        case CommandMode::Sync: return "sync";
        case CommandMode::Async: return "async";
        case CommandMode::Queued: return "queued";
    }
    return "unknown";
}

std::string command_listing(std::span<const CommandEntry> commands) {
    std::string out;
    for (const auto& entry : commands)
        out += "command " + std::string(entry.name) + " " + std::string(command_mode_name(entry.mode)) + "\n";
    for (auto name : event_table()) out += "event " + std::string(name) + "\n";
    return out;
}

}  // namespace venno
