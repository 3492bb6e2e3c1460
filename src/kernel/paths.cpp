#include "kernel/paths.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace venno {
namespace {

struct DataDirSlot {
    std::mutex mutex;
    std::filesystem::path dir;
    bool filled = false;
};

DataDirSlot& slot() {
    static DataDirSlot s;
    return s;
}

std::filesystem::path absolute_or_empty(const std::string& value) {
    std::filesystem::path p(value);
    return p.is_absolute() ? p : std::filesystem::path{};
}

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::filesystem::path app_data_dir() {
    auto& s = slot();
    {
        std::lock_guard lock(s.mutex);
        if (s.filled) return s.dir;
    }
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : tmp;
}

void set_app_data_dir(std::filesystem::path dir) {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    s.dir = std::move(dir);
    s.filled = true;
}

std::optional<std::filesystem::path> data_dir_from(const DataDirSources& sources) {
    if (auto xdg = absolute_or_empty(sources.xdg_data_home); !xdg.empty()) return xdg / kAppIdentifier;
    auto home = absolute_or_empty(sources.home);
    if (home.empty()) home = absolute_or_empty(sources.account_home);
    if (home.empty()) return std::nullopt;
    return home / ".local" / "share" / kAppIdentifier;
}

Result<std::filesystem::path> resolve_app_data_dir() {
    DataDirSources sources{env_text("XDG_DATA_HOME"), env_text("HOME"), {}};
    // The user database is asked only when the environment names no folder.
    if (absolute_or_empty(sources.xdg_data_home).empty() && absolute_or_empty(sources.home).empty())
        sources.account_home = account_home();
    if (auto dir = data_dir_from(sources)) return *dir;
    return fail(
        "no se sabe dónde guardar los datos: XDG_DATA_HOME y HOME no indican una carpeta absoluta y la cuenta no "
        "tiene carpeta personal");
}

}  // namespace venno
