/*
 * Works out the program's per-user folders from the environment, the account's home folder and the
 * xdg-user-dirs file, and creates none of them. set_app_data_dir stores a data folder in a
 * mutex-guarded slot that app_data_dir reads; until something is stored, app_data_dir answers the
 * system temporary folder. The user folders are read afresh from user-dirs.dirs on each call, with
 * the home folder joined to an English name as the fallback. The cache folders come from
 * XDG_CACHE_HOME or from the home folder's ".cache".
 */
#include "kernel/paths.h"

#include "kernel/files.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace venno {
namespace {

// dir means something only once filled is set; both are read and written under mutex.
struct DataDirSlot {
    std::mutex mutex;
    std::filesystem::path dir;
    bool filled = false;
};

DataDirSlot& slot() {
    static DataDirSlot s;
    return s;
}

// Relative values count as unset, so "rel/dir" and an empty text both give an empty path.
std::filesystem::path absolute_or_empty(const std::string& value) {
    std::filesystem::path p(value);
    return p.is_absolute() ? p : std::filesystem::path{};
}

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// $HOME when it names an absolute folder, else the account's; empty when
// neither does.
std::filesystem::path home_folder() {
    std::filesystem::path home = absolute_or_empty(env_text("HOME"));
    return home.empty() ? absolute_or_empty(account_home()) : home;
}

}  // namespace

std::filesystem::path lexical_path(const std::filesystem::path& path) {
    if (path.empty()) return path;
    // For "in/sub/..", lexically_normal gives "in/", which the next step cuts to "in"; "/" has no
    // relative part and is kept as it is.
    auto plain = path.lexically_normal();
    // lexically_normal keeps a separator where a "." or ".." ended the path.
    if (plain.has_relative_path() && !plain.has_filename()) plain = plain.parent_path();
    return plain.empty() ? std::filesystem::path(".") : plain;
}

// The temporary folder is never stored, so each call before set_app_data_dir asks again; if even
// that lookup fails, "/tmp" is answered.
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
    // With XDG_DATA_HOME "/x" this gives "/x/es.venno.island"; with only HOME "/home/u" it gives
    // "/home/u/.local/share/es.venno.island".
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

struct UserDirNames {
    std::string_view key;      // the entry in user-dirs.dirs
    std::string_view english;  // the folder's usual name under $HOME
};

// The last return is reached only for a value outside the six enumerators.
constexpr UserDirNames names_of(UserDir which) {
    switch (which) {
        case UserDir::Desktop: return {"XDG_DESKTOP_DIR", "Desktop"};
        case UserDir::Download: return {"XDG_DOWNLOAD_DIR", "Downloads"};
        case UserDir::Documents: return {"XDG_DOCUMENTS_DIR", "Documents"};
        case UserDir::Pictures: return {"XDG_PICTURES_DIR", "Pictures"};
        case UserDir::Videos: return {"XDG_VIDEOS_DIR", "Videos"};
        case UserDir::Music: return {"XDG_MUSIC_DIR", "Music"};
    }
    return {"", ""};
}

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

}  // namespace

std::optional<std::filesystem::path> user_dir_from(std::string_view dirs_file, UserDir which,
                                                   const std::filesystem::path& home) {
    const std::string_view key = names_of(which).key;
    std::optional<std::filesystem::path> found;
    while (!dirs_file.empty()) {
        auto end = dirs_file.find('\n');
        std::string_view line = dirs_file.substr(0, end);
        dirs_file.remove_prefix(end == std::string_view::npos ? dirs_file.size() : end + 1);
        line = skip_blanks(line);
        // After any blanks the key must be followed by "=", so a longer key that shares its start
        // is skipped by the next check.
        if (!line.starts_with(key)) continue;
        line = skip_blanks(line.substr(key.size()));
        if (!line.starts_with('=')) continue;
        line = skip_blanks(line.substr(1));
        if (!line.starts_with('"')) continue;
        line.remove_prefix(1);
        // The shell quoting xdg-user-dirs writes: a backslash takes the next
        // character as it is.
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value.push_back(line[++i]);
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value.push_back(line[i]);
            }
        }
        // A value without its closing quote is ignored, and any earlier match stays in place.
        if (!closed) continue;
        std::filesystem::path path;
        // With home "/home/u", "$HOME/Descargas" gives "/home/u/Descargas", while plain "$HOME"
        // gives the home folder itself, which the step below turns into nothing.
        if (value == "$HOME" || value == "$HOME/") {
            path = home;
        } else if (value.starts_with("$HOME/")) {
            // Without a home folder, a $HOME-relative entry cannot be expanded, so it is skipped
            // and any earlier match is kept.
            if (home.empty()) continue;
            path = home / value.substr(6);
        } else if (value.starts_with('/')) {
            path = value;
        } else {
            continue;
        }
        // The last entry for a key wins, as the file is read top to bottom.
        found = path.lexically_normal() == home.lexically_normal() ? std::nullopt : std::optional(path);
    }
    return found;
}

namespace {

// The folder user-dirs.dirs names, else $HOME joined with its usual English
// name; nothing without a home folder. Whether it exists is not looked at.
std::optional<std::filesystem::path> user_dir_named(UserDir which) {
    const std::filesystem::path home = home_folder();
    std::filesystem::path config = absolute_or_empty(env_text("XDG_CONFIG_HOME"));
    if (config.empty() && !home.empty()) config = home / ".config";
    std::optional<std::filesystem::path> dir;
    // The file is read with a 64 KiB cap; a file that is missing, unreadable or larger than the
    // cap leaves dir empty, so the English name is used.
    if (!config.empty())
        if (auto text = read_whole_file(config / "user-dirs.dirs", 64 * 1024)) dir = user_dir_from(*text, which, home);
    // An entry that names the home folder also falls back here, because user_dir_from gives
    // nothing for it.
    if (!dir && !home.empty()) dir = home / names_of(which).english;
    return dir;
}

}  // namespace

std::filesystem::path downloads_dir() { return user_dir_named(UserDir::Download).value_or(std::filesystem::path{}); }

std::filesystem::path videos_dir() { return user_dir_named(UserDir::Videos).value_or(std::filesystem::path{}); }

std::filesystem::path app_cache_dir() {
    std::filesystem::path cache = absolute_or_empty(env_text("XDG_CACHE_HOME"));
    if (cache.empty()) {
        const std::filesystem::path home = home_folder();
        if (home.empty()) return {};
        cache = home / ".cache";
    }
    return cache / kAppIdentifier;
}

// Falls back only when app_cache_dir is empty, which happens when neither XDG_CACHE_HOME nor a
// home folder is absolute.
std::filesystem::path work_cache_dir() {
    auto cache = app_cache_dir();
    if (!cache.empty()) return cache;
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec) / kAppIdentifier;
}

std::optional<std::filesystem::path> user_dir(UserDir which) {
    auto dir = user_dir_named(which);
    std::error_code ec;
    // A failing check, such as a folder that cannot be examined, counts as the folder not
    // existing.
    if (!dir || !std::filesystem::is_directory(*dir, ec)) return std::nullopt;
    return dir;
}

}  // namespace venno
