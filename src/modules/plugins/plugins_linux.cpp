#include <gio/gio.h>

#include <system_error>

#include "modules/plugins/plugins.h"
#include "platform/glib.h"

namespace venno {

void open_plugins_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const glib::Chars uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
    if (!uri) return;
    // The default handler of folders starts on its own; nothing waits for it.
    g_app_info_launch_default_for_uri(uri.get(), nullptr, nullptr);
}

}  // namespace venno
