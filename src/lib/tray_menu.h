#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "kernel/result.h"
#include "shell/tray.h"
#include "window/island.h"

namespace venno {

// The tray icon and its menu: toggle, settings, reset, quit (which calls `quit`).
Result<std::unique_ptr<TrayIcon>> build_tray(Island& island, std::function<void()> quit);

// Runs a menu item's action on the island. Main thread.
void on_tray_menu_event(Island& island, std::string_view id, const std::function<void()>& quit);

}  // namespace venno
