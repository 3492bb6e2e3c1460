#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "kernel/result.h"
#include "shell/tray.h"

namespace venno {

// The tray icon and its menu: toggle, settings, reset, quit (which calls `quit`).
Result<std::unique_ptr<TrayIcon>> build_tray(std::function<void()> quit);

// Runs a menu item's action. Main thread.
void on_tray_menu_event(std::string_view id, const std::function<void()>& quit);

}  // namespace venno
