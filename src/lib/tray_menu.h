#pragma once
#include <string_view>

#include "kernel/result.h"
#include "window/island.h"

namespace venno {

// The tray icon and its menu: toggle, settings, reset, quit.
Result<void> build_tray(Island& island);

// Runs a menu item's action on the island. Main thread.
void on_tray_menu_event(Island& island, std::string_view id);

}  // namespace venno
