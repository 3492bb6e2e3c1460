#include <gio/gio.h>

#include <fstream>
#include <iterator>
#include <string>

#include "lib/app_commands.h"

namespace venno {

Result<void> open_in_browser(std::string_view url) {
    GError* error = nullptr;
    const std::string link(url);
    if (!g_app_info_launch_default_for_uri(link.c_str(), nullptr, &error)) {
        std::string text = error ? error->message : "no se pudo abrir el enlace";
        if (error) g_error_free(error);
        return fail(text);
    }
    return {};
}

ProcessStats current_process_stats() {
    std::ifstream in("/proc/self/status");
    if (!in) return {};
    std::string text(std::istreambuf_iterator<char>(in), {});
    return parse_proc_status(text);
}

}  // namespace venno
