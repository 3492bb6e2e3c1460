/*
 * The Linux side of the app commands: links go to GIO's default handler for their scheme, and
 * process figures come from /proc/self/status, read whole and handed to parse_proc_status.
 */
#include <gio/gio.h>

#include <fstream>
#include <iterator>
#include <string>

#include "lib/app_commands.h"
#include "platform/glib.h"

namespace venno {

Result<void> open_in_browser(std::string_view url) {
    glib::Error error;
    // GIO takes a NUL-terminated string, which a string_view need not be.
    const std::string link(url);
    if (!g_app_info_launch_default_for_uri(link.c_str(), nullptr, error.out()))
        return fail(error.message("no se pudo abrir el enlace"));
    return {};
}

ProcessStats current_process_stats() {
    std::ifstream in("/proc/self/status");
    // An unreadable status file gives zero figures.
    if (!in) return {};
    std::string text(std::istreambuf_iterator<char>(in), {});
    return parse_proc_status(text);
}

}  // namespace venno
