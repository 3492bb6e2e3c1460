#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/result.h"

namespace venno {

inline constexpr const char* kAppIdentifier = "es.venno.island";

// The path the user wrote, made plain without asking the file system (a
// link is not resolved: "in/link/.." is "in", as written): "." components
// and repeated separators dropped, each ".." taken back against the
// component before it, never above the root ("/.." is "/"), trailing
// separators removed ("in/sub/.." and "in/" are "in"). A relative path keeps
// the leading ".." it cannot take back; nothing left gives ".".
std::filesystem::path lexical_path(const std::filesystem::path& path);

// The per-user folder stored by the setup step, or the system temporary folder
// before that. Never fails and creates nothing.
std::filesystem::path app_data_dir();

// Stored once by the setup step, whatever the database opening gave.
void set_app_data_dir(std::filesystem::path dir);

// What the data folder is worked out from; each empty when unknown.
struct DataDirSources {
    std::string xdg_data_home;  // $XDG_DATA_HOME
    std::string home;           // $HOME
    std::string account_home;   // the home folder of the user's account
};

// $XDG_DATA_HOME, else the home folder's ".local/share" (the home folder being
// $HOME, else the account's), joined with the identifier. Relative values
// count as unset. Nothing when no folder is known: no stand-in is invented.
std::optional<std::filesystem::path> data_dir_from(const DataDirSources& sources);

// Where the program keeps its data, from this process's environment and
// account; an error for the user when it cannot be told.
Result<std::filesystem::path> resolve_app_data_dir();

// The home folder the user database gives the current account, or empty.
std::string account_home();

// The user's own folders, as xdg-user-dirs names them.
enum class UserDir { Desktop, Download, Documents, Pictures, Videos, Music };

// The value user-dirs.dirs gives the folder ("$HOME/..." expanded against
// home, or an absolute path), from the file's text; nothing when the file
// names none, names a relative one, or names the home folder itself (which
// means "no such folder").
std::optional<std::filesystem::path> user_dir_from(std::string_view dirs_file, UserDir which,
                                                   const std::filesystem::path& home);

// The folder, with $XDG_CONFIG_HOME/user-dirs.dirs read afresh (the user may
// have moved it since start), else $HOME joined with its usual English name.
// Nothing unless the folder exists.
std::optional<std::filesystem::path> user_dir(UserDir which);

// The user's Downloads folder as user_dir finds it, whether or not it exists
// yet (saving creates it); empty when no home folder is known.
std::filesystem::path downloads_dir();

// Said when a save into the Downloads folder finds none to name.
inline constexpr std::string_view kNoDownloadsFolder = "No se encuentra la carpeta de Descargas";

// The user's Videos folder the same way.
std::filesystem::path videos_dir();

// The program's cache folder: $XDG_CACHE_HOME, else the home folder's
// ".cache", joined with the identifier; empty when no home folder is known.
// Creates nothing.
std::filesystem::path app_cache_dir();

// The cache folder for work the program must find again: app_cache_dir, or
// the system temporary folder joined with the identifier when no home
// folder is known. Creates nothing.
std::filesystem::path work_cache_dir();

}  // namespace venno
