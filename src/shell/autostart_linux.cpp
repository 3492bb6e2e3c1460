/*
 * Keeps the entry in the user's configuration folder. The entry counts as enabled when it can be
 * opened and its text is active. Enabling writes a fresh entry for the running executable, and
 * disabling deletes the file.
 */
#include <glib.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "kernel/files.h"
#include "kernel/paths.h"
#include "shell/autostart.h"

namespace venno {

namespace fs = std::filesystem;

fs::path autostart_entry_path() {
    const char* config = g_get_user_config_dir();  // $XDG_CONFIG_HOME, else ~/.config
    // Without a configuration folder, the path is relative to the working directory.
    return fs::path(config ? config : ".") / "autostart" / (std::string(kAppIdentifier) + ".desktop");
}

std::string current_executable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

Result<bool> autostart_is_enabled() {
    std::ifstream in(autostart_entry_path(), std::ios::binary);
    // An entry that cannot be opened means disabled, not an error.
    if (!in) return false;
    std::string text(std::istreambuf_iterator<char>(in), {});
    return entry_is_active(text);
}

Result<void> autostart_enable() {
    std::string exe = current_executable();
    if (exe.empty()) return fail("no se pudo leer la ruta del programa");
    const fs::path path = autostart_entry_path();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(ec.message());
    // The whole entry is rewritten, so a later enable points it at the current executable.
    return write_file_atomic(path, autostart_entry(exe));
}

Result<void> autostart_disable() {
    std::error_code ec;
    // An entry already gone is not an error: remove reports false without setting ec.
    fs::remove(autostart_entry_path(), ec);
    if (ec) return fail(ec.message());
    return {};
}

}  // namespace venno
