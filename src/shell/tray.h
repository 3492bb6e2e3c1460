#pragma once
// The notification-area icon with its menu (libayatana-appindicator).
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/result.h"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkMenuItem GtkMenuItem;
typedef void* gpointer;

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

// The icon and menu as the toolkit holds them once built, read back from the
// indicator and from each menu item's widget (not from the config given), so
// what the user is shown can be checked.
struct TrayShown {
    std::string id;
    std::string tooltip;
    std::vector<TrayItem> items;  // top to bottom; a separator has id and text empty
};

// The icon with its menu, shown while the object lives. Main thread only.
class TrayIcon {
public:
    // Builds the icon from PNG bytes and its menu.
    static Result<std::unique_ptr<TrayIcon>> build(TrayConfig config, std::span<const unsigned char> icon_png);
    // Takes the icon off the notification area and destroys the menu.
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    TrayShown shown() const;

    // Activates the menu item with this id, as choosing it would. False when
    // there is none.
    bool activate(std::string_view id);

private:
    TrayIcon() = default;
    static void on_menu_item(GtkMenuItem* item, gpointer self);

    TrayConfig config_;
    AppIndicator* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;  // our own reference
};

}  // namespace venno
