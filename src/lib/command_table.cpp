#include "lib/command_table.h"

// The program's command table, joined from each area's list once. A command
// whose body is not built yet is not listed: the bridge answers it "not found".
#include <initializer_list>
#include <string>
#include <vector>

#include "integrations/live_info_commands.h"
#include "integrations/media.h"
#include "kernel/settings/settings.h"
#include "kernel/threads.h"
#include "lib/app_commands.h"
#include "lib/update_commands.h"
#include "shell/autostart.h"
#include "modules/kv_store.h"
#include "modules/productivity/media.h"
#include "modules/productivity/recorder.h"
#include "modules/productivity/tasks.h"
#include "modules/productivity/terminal.h"
#include "modules/productivity/downloads.h"
#include "modules/clipboard/store.h"
#include "modules/ai/ai_commands.h"
#include "modules/sandbox/preview_server.h"
#include "modules/transfer/session.h"
#include "modules/extras/cloud.h"
#include "system/power.h"
#include "system/shell.h"
#include "system/storage.h"
#include "system/devices_commands.h"
#include "modules/monitor/monitor.h"
#include "modules/memory/vault.h"
#include "modules/plugins/plugins.h"
#include "window/island_commands.h"
#include "window/running_apps.h"

namespace venno {
namespace {

std::vector<CommandEntry> join(std::initializer_list<std::span<const CommandEntry>> areas) {
    std::vector<CommandEntry> all;
    for (auto area : areas) all.insert(all.end(), area.begin(), area.end());
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            if (all[i].name == all[j].name) fatal("orden repetida: " + std::string(all[i].name));
    return all;
}

}  // namespace

std::span<const CommandEntry> command_table() {
    static const std::vector<CommandEntry> table = join({
        // One line per area, each area's list defined beside its bodies.
        island_commands(),
        live_info_commands(),
        media_commands(),
        settings_commands(),
        kv_commands(),
        tasks_commands(),
        terminal_commands(),
        ai_commands(),
        sandbox_commands(),
        monitor_commands(),
        app_commands(),
        autostart_commands(),
        update_commands(),
        storage_commands(),
        power_commands(),
        cloud_commands(),
        shell_commands(),
        running_apps_commands(),
        device_commands(),
        memory_commands(),
        plugins_commands(),
        transfer_commands(),
        clipboard_commands(),
        downloads_commands(),
        compress_commands(),
        recorder_commands(),
    });
    return table;
}

}  // namespace venno
