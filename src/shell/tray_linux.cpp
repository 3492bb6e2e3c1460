#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kernel/paths.h"
#include "shell/tray.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

struct Tray {
    TrayConfig config;
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
};

Tray& tray() {
    static auto* t = new Tray;
    return *t;
}

// Indicators take their icon by name or absolute path; the image goes into a
// private folder of the session's runtime directory. (A custom icon theme path
// crashes the library's fallback status icon, so the absolute path is used.)
Result<fs::path> write_icon(std::span<const unsigned char> png) {
    const char* runtime = g_get_user_runtime_dir();
    fs::path dir = fs::path(runtime ? runtime : "/tmp") / kAppIdentifier / "icons";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(ec.message());
    fs::permissions(dir.parent_path(), fs::perms::owner_all, ec);
    fs::path file = dir / "venno-island.png";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) return fail("no se pudo escribir el icono de la bandeja");
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return fail("no se pudo escribir el icono de la bandeja");
    return file;
}

void on_menu_item(GtkMenuItem* item, gpointer) {
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "venno-id"));
    if (id != nullptr && tray().config.on_item) tray().config.on_item(id);
}

}  // namespace

Result<void> build_tray_icon(const TrayConfig& config, std::span<const unsigned char> icon_png) {
    Tray& t = tray();
    t.config = config;
    fs::path icon = VENNO_TRY(write_icon(icon_png));

    t.menu = gtk_menu_new();
    GtkWidget* activate = nullptr;
    for (const auto& item : t.config.items) {
        GtkWidget* widget = item.id.empty() ? gtk_separator_menu_item_new()
                                            : gtk_menu_item_new_with_label(item.text.c_str());
        if (!item.id.empty()) {
            g_object_set_data_full(G_OBJECT(widget), "venno-id", g_strdup(item.id.c_str()), g_free);
            g_signal_connect(widget, "activate", G_CALLBACK(on_menu_item), nullptr);
            if (item.id == t.config.activate_item) activate = widget;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(t.menu), widget);
    }
    gtk_widget_show_all(t.menu);

    t.indicator = app_indicator_new(t.config.id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (t.indicator == nullptr) return fail("no se pudo crear el icono de la bandeja");
    app_indicator_set_title(t.indicator, t.config.tooltip.c_str());
    app_indicator_set_menu(t.indicator, GTK_MENU(t.menu));
    if (activate != nullptr) app_indicator_set_secondary_activate_target(t.indicator, activate);
    app_indicator_set_status(t.indicator, APP_INDICATOR_STATUS_ACTIVE);
    return {};
}

}  // namespace venno
