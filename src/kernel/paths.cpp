#include "kernel/paths.h"

#include <cstdlib>
#include <fstream>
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

namespace {

std::filesystem::path home_dir() {
    auto home = absolute_or_empty(env_text("HOME"));
    return home.empty() ? absolute_or_empty(account_home()) : home;
}

// The value of one line KEY="value" of user-dirs.dirs, shell-quoted.
std::optional<std::string> quoted_value(std::string_view line, std::string_view name) {
    if (!line.starts_with(name) || line.substr(name.size(), 2) != "=\"") return std::nullopt;
    std::string value;
    for (std::size_t i = name.size() + 2; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') return value;
        if (c == '\\' && i + 1 < line.size()) c = line[++i];
        value.push_back(c);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> xdg_user_dir(std::string_view key) {
    auto config = absolute_or_empty(env_text("XDG_CONFIG_HOME"));
    if (config.empty()) {
        auto home = home_dir();
        if (home.empty()) return std::nullopt;
        config = home / ".config";
    }
    std::ifstream file(config / "user-dirs.dirs");
    const std::string name = "XDG_" + std::string(key) + "_DIR";
    std::optional<std::filesystem::path> found;
    for (std::string line; std::getline(file, line);) {
        auto value = quoted_value(line, name);
        if (!value) continue;
        found.reset();  // the last line of a key wins, as in the shell
        if (value->starts_with("$HOME/")) {
            auto home = home_dir();
            if (!home.empty()) found = home / value->substr(6);
        } else if (auto path = absolute_or_empty(*value); !path.empty()) {
            found = path;
        }
    }
    return found;
}

std::filesystem::path downloads_dir() {
    if (auto dir = xdg_user_dir("DOWNLOAD")) return *dir;
    auto home = home_dir();
    return home.empty() ? std::filesystem::path{} : home / "Downloads";
}

}  // namespace venno
