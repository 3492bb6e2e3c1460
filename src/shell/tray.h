#pragma once
// The notification-area icon with its menu (libayatana-appindicator).
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/result.h"

namespace venno {

struct TrayItem {
    std::string id;  // empty: a separator
    std::string text;
};

struct TrayConfig {
    std::string id;
    std::string tooltip;
    std::vector<TrayItem> items;
    std::function<void(std::string_view id)> on_item;  // main thread
    std::string activate_item;                         // the item the icon's own activation runs
};

// Builds the icon from PNG bytes and its menu. Main thread.
Result<void> build_tray_icon(const TrayConfig& config, std::span<const unsigned char> icon_png);

// The icon and menu as the toolkit holds them once built, read back from the
// indicator and from each menu item's widget (not from the config given), so
// what the user is shown can be checked. Nothing before the tray is built.
struct TrayShown {
    std::string id;
    std::string tooltip;
    std::vector<TrayItem> items;  // top to bottom; a separator has id and text empty
};
std::optional<TrayShown> shown_tray();

// Activates the built menu item with this id, as choosing it would. Main
// thread. False when there is none.
bool activate_tray_item(std::string_view id);

}  // namespace venno
