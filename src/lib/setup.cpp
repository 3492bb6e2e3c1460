#include "lib/setup.h"

#include <system_error>
#include <vector>

#include "integrations/media.h"
#include "integrations/music_player.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/settings/settings.h"
#include "kernel/storage.h"
#include "kernel/threads.h"
#include "modules/plugins/sample_plugin.h"
#include "modules/plugins/plugins.h"
#include "modules/clipboard/capture.h"
#include "modules/productivity/downloads.h"
#include "modules/sandbox/preview_server.h"
#include "lib/tray_menu.h"
#include "shell/autostart.h"
#include "shell/compositing.h"
#include "shell/config.h"
#include "shell/shell.h"
#include "shell/shell_gtk.h"
#include "system/dragout.h"
#include "system/audio.h"
#include "system/privacy.h"
#include "window/cursor.h"
#include "window/dropzone.h"
#include "window/foreground.h"
#include "window/island.h"

namespace venno {

std::span<const WorkerThread> worker_threads() {
    // One line per long-lived watcher or server thread, in the order they
    // start; each area names its thread next to the thread's body.
    static const std::vector<WorkerThread> workers = {
        {kCursorThread, cursor_watcher_main, "hilo del cursor"},
        {kDropzoneThread, drop_zone_main, ""},
        {kForegroundThread, foreground_watcher_main, "hilo de primer plano"},
        {kMediaThread, media_watcher_main, "hilo multimedia"},
        {kMusicAudioThread, music_player_watcher_main, ""},
        {kMusicPushThread, music_push_server_main, ""},
        {kClipboardThread, clipboard_listener_main, "hilo del portapapeles"},
        {kDownloadsThread, downloads_watcher_main, ""},
    };
    return workers;
}

void first_run_autostart(std::string_view executable, const std::filesystem::path& data_dir, Result<void> (*enable)()) {
    if (is_development_build(executable)) return;
    const auto marker = data_dir / "autostart.init";
    std::error_code ec;
    if (std::filesystem::symlink_status(marker, ec).type() != std::filesystem::file_type::not_found) return;
    if (!enable()) return;  // no marker: the next start tries again
    std::filesystem::create_directories(data_dir, ec);
    (void)write_file_atomic(marker, "1");
}

Result<void> setup_app(const std::function<void()>& start_watchers) {
    // 1. From here on events reach the page.
    install_bridge_event_sink();

    // 2-4. One per-user folder holds the settings, the database and the rest;
    //      without one there is nowhere to keep anything, so setup stops.
    const auto data_dir = VENNO_TRY(resolve_app_data_dir());
    settings_load(data_dir);
    set_app_data_dir(data_dir);
    open_database(data_dir);
    // The preview server also answers requests from the island's own page.
    std::string origin = app_url("/");
    origin.pop_back();
    set_sandbox_app_origin(std::move(origin));

    // 5. The island window: styled, topmost and laid out. It stays hidden;
    //    the foreground rules show it. Attaching also makes every settings
    //    change re-run the layout and then the rules.
    GtkWindow* island = find_window(app_config().window.label);
    set_island_page_translucent(compositing() == Compositing::Gpu);
    if (island == nullptr || !island_attach_toolkit_window(island)) fatal("ventana island");
    layout_island();
    // Files dragged out of the island leave from the web view's own window.
    set_drag_window_lookup([](std::string_view label) -> void* { return find_window(label); });

    // The recorder's windows and microphones come from the window and audio areas.
    wire_recorder_desktop();

    // 6. Tray.
    VENNO_TRY(build_tray());

    // 7. Watchers.
    for (const auto& worker : worker_threads()) {
        auto started = spawn_named_thread(std::string(worker.name), worker.main);
        if (!started && !worker.fatal_text.empty()) fatal(std::string(worker.fatal_text) + ": " + started.error());
    }
    start_watchers();

    // 8. Sample plugin, best-effort.
    (void)write_sample_plugin(plugins_dir());

    // 9. First run: start with the session from now on.
    first_run_autostart(current_executable(), data_dir, autostart_enable);
    return {};
}

void on_second_instance(Handover) {
    // The second launch's arguments and folder are not used.
    show_island_by_user();
}

bool claim_single_instance(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return acquire_single_instance(args, [](Handover handover) { on_second_instance(std::move(handover)); });
}

}  // namespace venno
