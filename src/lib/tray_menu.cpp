/*
 * Builds the tray icon with toggle, settings, reset and quit entries plus an empty separator
 * entry, and sends each click's id to on_tray_menu_event. Any id not matched there, the
 * separator's empty one included, does nothing. The island is captured by reference, so it must
 * outlive the tray.
 */
#include "lib/tray_menu.h"

#include "kernel/events.h"
#include "kernel/threads.h"
#include "shell/assets.h"
#include "window/island.h"

namespace venno {

void on_tray_menu_event(Island& island, std::string_view id, const std::function<void()>& quit) {
    if (id == "toggle") {
        island.toggle_by_user();
    } else if (id == "settings") {
        island.show_by_user();
        // The island is shown first so the page exists to open the settings panel the event asks
        // for.
        emit_json("island://open-panel", json("settings"));
    } else if (id == "reset") {
        island.layout();
    } else if (id == "quit") {
        quit();
    }
}

Result<std::unique_ptr<TrayIcon>> build_tray(Island& island, std::function<void()> quit) {
    const auto& icon = embedded_assets().window_icon_png;
    // An empty embedded icon ends the program rather than building an iconless tray.
    if (icon.empty()) fatal("icono");
    TrayConfig config{
        .id = "venno-tray",
        .tooltip = "Venno Island",
        .items =
            {
                {"toggle", "Mostrar / ocultar la isla"},
                {"settings", "Ajustes"},
                {"reset", "Recolocar la isla"},
                {"", ""},
                {"quit", "Salir de Venno Island"},
            },
        .on_item = [&island, quit = std::move(quit)](std::string_view id) { on_tray_menu_event(island, id, quit); },
        // Indicator hosts keep the primary click for the menu; the secondary
        // (middle) click toggles the island.
        .activate_item = "toggle",
    };
    return TrayIcon::build(std::move(config), icon);
}

}  // namespace venno
