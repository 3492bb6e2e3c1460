#pragma once
#include <string_view>

#include "kernel/result.h"

namespace venno {

// The tray icon and its menu: toggle, settings, reset, quit.
Result<void> build_tray();

// Runs a menu item's action. Main thread.
void on_tray_menu_event(std::string_view id);

}  // namespace venno
