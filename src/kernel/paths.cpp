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

std::filesystem::path env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return {};
    std::filesystem::path p(value);
    return p.is_absolute() ? p : std::filesystem::path{};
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

std::filesystem::path default_app_data_dir() {
    auto base = env_path("XDG_DATA_HOME");
    if (base.empty()) {
        auto home = env_path("HOME");
        base = (home.empty() ? std::filesystem::path("/tmp") : home) / ".local" / "share";
    }
    return base / kAppIdentifier;
}

}  // namespace venno
