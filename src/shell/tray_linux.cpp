/*
 * Builds a notification-area icon through the indicator library, which is loaded at run time and
 * called through a table of function pointers. build writes the PNG into a runtime folder and
 * makes a GTK menu whose items carry their id as object data. It then creates the indicator and
 * hands it that menu. Choosing an item reads the id back and calls the configured callback. shown
 * and activate work on the built widgets, and the destructor hides the indicator before releasing
 * it and the menu.
 */
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kernel/paths.h"
#include "kernel/library.h"
#include "shell/tray.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

// Indicators take their icon by name or absolute path; the image goes into a
// private folder of the session's runtime directory. (A custom icon theme path
// crashes the library's fallback status icon, so the absolute path is used.)
Result<fs::path> write_icon(std::span<const unsigned char> png) {
    const char* runtime = g_get_user_runtime_dir();
    // Without a session runtime directory the icon goes under /tmp.
    fs::path dir = fs::path(runtime ? runtime : "/tmp") / kAppIdentifier / "icons";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(ec.message());
    // Sets the application folder (the parent of icons) to owner-only access, replacing its
    // previous mode.
    fs::permissions(dir.parent_path(), fs::perms::owner_all, ec);
    fs::path file = dir / "venno-island.png";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) return fail("no se pudo escribir el icono de la bandeja");
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // The file is closed even after a short write; either failure makes the whole write fail.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return fail("no se pudo escribir el icono de la bandeja");
    return file;
}

// The indicator library and the menu libraries under it, opened when the tray
// is built: the window is already loading its page by then.
struct IndicatorLibrary {
    decltype(&app_indicator_new) create = nullptr;
    decltype(&app_indicator_set_title) set_title = nullptr;
    decltype(&app_indicator_set_menu) set_menu = nullptr;
    decltype(&app_indicator_set_secondary_activate_target) set_secondary_activate_target = nullptr;
    decltype(&app_indicator_set_status) set_status = nullptr;
    decltype(&app_indicator_get_id) get_id = nullptr;
    decltype(&app_indicator_get_title) get_title = nullptr;
    decltype(&app_indicator_get_menu) get_menu = nullptr;
};

// Null when the library or one of its functions is missing.
const IndicatorLibrary* indicator_library() {
    return library_functions<IndicatorLibrary>("libayatana-appindicator3.so.1", [](void* lib, IndicatorLibrary& f) {
        return find_function(lib, "app_indicator_new", f.create) &&
               find_function(lib, "app_indicator_set_title", f.set_title) &&
               find_function(lib, "app_indicator_set_menu", f.set_menu) &&
               find_function(lib, "app_indicator_set_secondary_activate_target", f.set_secondary_activate_target) &&
               find_function(lib, "app_indicator_set_status", f.set_status) &&
               find_function(lib, "app_indicator_get_id", f.get_id) &&
               find_function(lib, "app_indicator_get_title", f.get_title) &&
               find_function(lib, "app_indicator_get_menu", f.get_menu);
    });
}

// Dereferences without checking, so it is used only after build has found indicator_library()
// non-null; each use here comes on a built object or after that check.
const IndicatorLibrary& indicator() { return *indicator_library(); }

const char* item_id(GtkWidget* widget) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "venno-id"));
}

}  // namespace

void TrayIcon::on_menu_item(GtkMenuItem* item, gpointer self) {
    const char* id = item_id(GTK_WIDGET(item));
    auto* tray = static_cast<TrayIcon*>(self);
    // With no callback configured, choosing an item does nothing.
    if (id != nullptr && tray->config_.on_item) tray->config_.on_item(id);
}

Result<std::unique_ptr<TrayIcon>> TrayIcon::build(TrayConfig config, std::span<const unsigned char> icon_png) {
    if (indicator_library() == nullptr) return fail("no se pudo crear el icono de la bandeja");
    // The constructor is private, so make_unique cannot reach it. Any early return below destroys
    // t, and the destructor skips the handles that are still null.
    std::unique_ptr<TrayIcon> t(new TrayIcon);
    t->config_ = std::move(config);
    fs::path icon = VENNO_TRY(write_icon(icon_png));

    // g_object_ref_sink takes the menu's floating reference, so menu_ holds a reference of its
    // own, dropped in the destructor.
    t->menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
    GtkWidget* activate = nullptr;
    for (const auto& item : t->config_.items) {
        GtkWidget* widget =
            item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
        if (!item.id.empty()) {
            // The widget owns this copy of the id and frees it with itself; item_id and the signal
            // handler read it back.
            g_object_set_data_full(G_OBJECT(widget), "venno-id", g_strdup(item.id.c_str()), g_free);
            // The handler gets the TrayIcon itself; the destructor destroys the menu before the
            // object goes away.
            g_signal_connect(widget, "activate", G_CALLBACK(on_menu_item), t.get());
            // When several items share activate_item's id, the last one is the target; an empty
            // activate_item never matches, because separators never reach this check.
            if (item.id == t->config_.activate_item) activate = widget;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(t->menu_), widget);
    }
    gtk_widget_show_all(t->menu_);

    t->indicator_ = indicator().create(t->config_.id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (t->indicator_ == nullptr) return fail("no se pudo crear el icono de la bandeja");
    indicator().set_title(t->indicator_, t->config_.tooltip.c_str());
    indicator().set_menu(t->indicator_, GTK_MENU(t->menu_));
    if (activate != nullptr) indicator().set_secondary_activate_target(t->indicator_, activate);
    indicator().set_status(t->indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return t;
}

TrayIcon::~TrayIcon() {
    if (indicator_ != nullptr) {
        // Going passive takes the icon off the notification area before the indicator's reference
        // is dropped.
        indicator().set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(indicator_);
    }
    if (menu_ != nullptr) {
        // Destroying the menu comes first; the unref then releases the reference sunk in build.
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
    }
}

TrayShown TrayIcon::shown() const {
    TrayShown shown;
    const char* id = indicator().get_id(indicator_);
    const char* title = indicator().get_title(indicator_);
    shown.id = id != nullptr ? id : "";
    shown.tooltip = title != nullptr ? title : "";
    // Reads the menu back from the indicator rather than using menu_, so the check covers what the
    // indicator was given.
    GtkMenu* menu = indicator().get_menu(indicator_);
    if (menu == nullptr) return shown;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* node = children; node != nullptr; node = node->next) {
        auto* widget = GTK_WIDGET(node->data);
        TrayItem item;
        // A non-separator without a stored id is listed with an empty id but keeps its label.
        if (!GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
            const char* wid = item_id(widget);
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
            item.id = wid != nullptr ? wid : "";
            item.text = label != nullptr ? label : "";
        }
        shown.items.push_back(std::move(item));
    }
    g_list_free(children);
    return shown;
}

bool TrayIcon::activate(std::string_view id) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu_));
    GtkWidget* found = nullptr;
    for (GList* node = children; node != nullptr && found == nullptr; node = node->next) {
        const char* wid = item_id(GTK_WIDGET(node->data));
        // Separators carry no id, so they never match; the first item with the id wins.
        if (wid != nullptr && id == wid) found = GTK_WIDGET(node->data);
    }
    g_list_free(children);
    if (found == nullptr) return false;
    // Emits the item's activate signal, so on_menu_item and the callback run before this returns.
    gtk_menu_item_activate(GTK_MENU_ITEM(found));
    return true;
}

}  // namespace venno
