#include "system/gio_linux.h"

namespace venno::gio {

std::string uri_of(std::string_view path) {
    const std::string text(path);
    Ref<GFile> file(g_file_new_for_path(text.c_str()));
    char* uri = g_file_get_uri(file.get());
    std::string out = uri != nullptr ? uri : "";
    g_free(uri);
    return out;
}

std::string take_error(GError* error, std::string_view fallback) {
    if (error == nullptr) return std::string(fallback);
    std::string text = error->message != nullptr ? error->message : std::string(fallback);
    g_error_free(error);
    return text;
}

}  // namespace venno::gio
