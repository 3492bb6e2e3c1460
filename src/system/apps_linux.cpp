/*
 * Lists the applications GIO knows and starts one by its desktop id.
 */
#include <gio/gdesktopappinfo.h>

#include "system/apps.h"
#include "kernel/unicode.h"
#include "platform/glib.h"

namespace venno::apps_os {

std::vector<AppEntry> enumerate() {
    std::vector<AppEntry> out;
    GList* all = g_app_info_get_all();
    for (GList* it = all; it != nullptr; it = it->next) {
        auto* info = G_APP_INFO(it->data);
        // What a menu would show: no hidden entries, none meant for other desktops.
        if (!g_app_info_should_show(info)) continue;
        const char* id = g_app_info_get_id(info);
        const char* name = g_app_info_get_display_name(info);
        // Entries without an id or display name are skipped; the rest are made valid UTF-8.
        if (id == nullptr || name == nullptr) continue;
        out.push_back(AppEntry{utf8_lossy(name), utf8_lossy(id)});
    }
    // Frees the list and drops each app info's reference.
    g_list_free_full(all, g_object_unref);
    return out;
}

Result<void> launch(std::string_view id) {
    const std::string text(id);
    glib::Ref<GDesktopAppInfo> app(g_desktop_app_info_new(text.c_str()));
    // No desktop entry with that id gives the same error as an unlisted app.
    if (!app) return fail(std::string(kAppNotFound));
    glib::Error error;
    if (!g_app_info_launch(G_APP_INFO(app.get()), nullptr, nullptr, error.out()))
        return fail(error.message("no se pudo iniciar la aplicación"));
    return {};
}

}  // namespace venno::apps_os
