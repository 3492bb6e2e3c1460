#pragma once
// The notification-area icon with its menu (libayatana-appindicator).
#include <functional>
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
    std::string activate_item;  // the item the icon's own activation runs
};

// Builds the icon from PNG bytes and its menu. Main thread.
Result<void> build_tray_icon(const TrayConfig& config, std::span<const unsigned char> icon_png);

}  // namespace venno
