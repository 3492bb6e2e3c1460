#include <gio/gio.h>

#include <system_error>

#include "modules/plugins/plugins.h"

namespace venno {

void open_plugins_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    if (uri == nullptr) return;
    // The default handler of folders starts on its own; nothing waits for it.
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) g_clear_error(&error);
    g_free(uri);
}

}  // namespace venno
