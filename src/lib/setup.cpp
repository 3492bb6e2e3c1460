#include "lib/setup.h"

#include <system_error>
#include <vector>

#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/settings/settings.h"
#include "kernel/storage.h"
#include "kernel/threads.h"
#include "modules/plugins/sample_plugin.h"
#include "modules/plugins/plugins.h"
#include "shell/autostart.h"
#include "shell/compositing.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "shell/shell_gtk.h"
#include "system/audio.h"
#include "system/privacy.h"
#include "window/island.h"

namespace venno {

void first_run_autostart(std::string_view executable, const std::filesystem::path& data_dir, Result<void> (*enable)()) {
    const auto marker = data_dir / "autostart.init";
    std::error_code ec;
    if (std::filesystem::symlink_status(marker, ec).type() != std::filesystem::file_type::not_found) return;
    // Looked for only until the first run is done: it reads the folders above.
    if (is_development_build(executable)) return;
    if (!enable()) return;  // no marker: the next start tries again
    std::filesystem::create_directories(data_dir, ec);
    (void)write_file_atomic(marker, "1");
}

Result<void> setup_app(Island& island, const std::function<void()>& start_watchers,
                       const std::function<Result<void>()>& build_tray) {
    // 1. From here on events reach the page.
    install_bridge_event_sink();

    // 2-4. One per-user folder holds the settings, the database and the rest;
    //      without one there is nowhere to keep anything, so setup stops.
    const auto data_dir = VENNO_TRY(resolve_app_data_dir());
    settings_load(data_dir);
    set_app_data_dir(data_dir);
    open_database(data_dir);

    // 5. The island window: styled, topmost and laid out. It stays hidden;
    //    the foreground rules show it. Attaching also makes every settings
    //    change re-run the layout and then the rules.
    GtkWindow* window = find_window(app_config().window.label);
    island.on_translucency_change([](bool translucent) { set_page_opaque(!translucent); });
    island.set_page_translucent(compositing() == Compositing::Gpu);
    if (window == nullptr || !island.attach_toolkit_window(window)) fatal("ventana island");
    island.layout();

    // 6. Tray.
    VENNO_TRY(build_tray());

    // 7. Watchers, each owned by the caller.
    start_watchers();

    // 8. Sample plugin, best-effort.
    (void)write_sample_plugin(plugins_dir());

    // 9. First run: start with the session from now on.
    first_run_autostart(current_executable(), data_dir, autostart_enable);
    return {};
}

void on_second_instance(Island& island, Handover) {
    // The second launch's arguments and folder are not used.
    island.show_by_user();
}

bool claim_single_instance(int argc, char** argv, std::function<Island*()> island) {
    std::vector<std::string> args(argv, argv + argc);
    return acquire_single_instance(args, [island = std::move(island)](Handover handover) {
        if (Island* shown = island()) on_second_instance(*shown, std::move(handover));
    });
}

}  // namespace venno
