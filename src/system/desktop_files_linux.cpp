/*
 * Implements the Linux side of the file functions with POSIX calls, GIO and D-Bus. list_directory
 * reads a folder through readdir, skips dot-names and entries that cannot be described, caps the
 * count and sorts the result. open_path and reveal_path hand file URIs to the default handler, and
 * reveal_path first asks FileManager1 to show the item. recycle_path moves an item to the trash
 * through g_file_trash.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "kernel/files.h"
#include "platform/glib.h"
#include "system/gio_linux.h"
#include "system/desktop_files.h"

namespace venno {
namespace {

// Any failure becomes the GLib error's message, with "no se pudo abrir" passed to error.message.
Result<void> launch_uri(const std::string& uri) {
    glib::Error error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out()))
        return fail(error.message("no se pudo abrir"));
    return {};
}

// org.freedesktop.FileManager1.ShowItems: the file manager opens the folder
// with the item selected. False when no file manager answers.
bool show_in_file_manager(const std::string& uri) {
    glib::Error error;
    // No session bus is treated the same as no file manager: the caller falls back.
    glib::Ref<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return false;
    const char* uris[] = {uri.c_str(), nullptr};
    glib::Variant reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, error.out()));
    return static_cast<bool>(reply);
}

}  // namespace

Result<std::vector<FileEntry>> list_directory(std::string_view folder) {
    const std::string text(folder);
    // An empty path is reported as ENOENT rather than passed to opendir.
    DIR* dir = text.empty() ? nullptr : ::opendir(text.c_str());
    if (dir == nullptr) return fail("No se puede abrir la carpeta: " + os_error_text(text.empty() ? ENOENT : errno));
    std::vector<FileEntry> entries;
    // Reading stops at kMaxListing visible entries, so in a larger folder which entries are kept
    // depends on readdir order, and sorting happens after the cut.
    while (entries.size() < kMaxListing) {
        const dirent* item = ::readdir(dir);
        if (item == nullptr) break;
        const std::string_view name = item->d_name;
        if (name.starts_with('.')) continue;  // hidden, and "." and ".."
        // Describes the entry relative to the open directory's descriptor.
        auto entry = file_entry_in(::dirfd(dir), folder, name);
        if (!entry) continue;  // dangling link, no access
        entries.push_back(std::move(*entry));
    }
    ::closedir(dir);
    sort_entries(entries);
    return entries;
}

Result<void> open_path(std::string_view path) {
    const std::string text(path);
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone counts as gone.
    if (text.empty() || ::stat(text.c_str(), &st) != 0) return fail(std::string(kFileGone));
    return launch_uri(gio::uri_of(text));
}

Result<void> reveal_path(std::string_view path) {
    const std::string text(path);
    if (show_in_file_manager(gio::uri_of(text))) return {};
    std::filesystem::path parent = std::filesystem::path(text).parent_path();
    // A bare name such as "a.txt" has an empty parent, so the current folder "." is opened
    // instead.
    if (parent.empty()) parent = ".";
    return launch_uri(gio::uri_of(parent.string()));
}

Result<void> recycle_path(std::string_view path) {
    const std::string text(path);
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link can still be sent to the trash.
    if (text.empty() || ::lstat(text.c_str(), &st) != 0) return fail(std::string(kFileNotFound));
    glib::Ref<GFile> file(g_file_new_for_path(text.c_str()));
    glib::Error error;
    // g_file_trash moves the item or fails; it never falls back to deleting.
    if (!g_file_trash(file.get(), nullptr, error.out())) return fail(error.message("no se pudo enviar a la papelera"));
    return {};
}

}  // namespace venno
