#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "kernel/paths.h"
#include "shell/autostart.h"

namespace venno {

namespace fs = std::filesystem;

fs::path autostart_entry_path() {
    const char* config = g_get_user_config_dir();  // $XDG_CONFIG_HOME, else ~/.config
    return fs::path(config ? config : ".") / "autostart" / (std::string(kAppIdentifier) + ".desktop");
}

std::string current_executable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

Result<bool> autostart_is_enabled() {
    std::ifstream in(autostart_entry_path(), std::ios::binary);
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
    fs::path tmp = path;
    tmp += ".tmp";
    const std::string text = autostart_entry(exe);
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) return fail(std::strerror(errno));
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    int err = errno;
    std::fclose(f);
    if (!ok) {
        fs::remove(tmp, ec);
        return fail(std::strerror(err));
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        std::string message = ec.message();
        fs::remove(tmp, ec);
        return fail(message);
    }
    return {};
}

Result<void> autostart_disable() {
    std::error_code ec;
    fs::remove(autostart_entry_path(), ec);
    if (ec) return fail(ec.message());
    return {};
}

}  // namespace venno
