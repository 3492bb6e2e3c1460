/*
 * Builds a path's file URI through GIO's GFile.
 */
#include "system/gio_linux.h"

#include "platform/glib.h"

namespace venno::gio {

std::string uri_of(std::string_view path) {
    // Copied so the path is NUL-terminated for the C call.
    const std::string text(path);
    glib::Ref<GFile> file(g_file_new_for_path(text.c_str()));
    return glib::Chars(g_file_get_uri(file.get())).str();
}

}  // namespace venno::gio
