#pragma once
// Cloud-drive clients (OneDrive, Google Drive, Dropbox): installed, running,
// their local folder, judged from what is on disk and the process list. The
// clients offer no interface of their own to ask.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"
#include "kernel/json.h"

namespace venno {

struct CloudProvider {
    std::string id;    // "onedrive", "gdrive", "dropbox"
    std::string name;  // "OneDrive", "Google Drive", "Dropbox"
    bool installed = false;
    bool running = false;
    std::optional<std::string> folder;
    std::string status;  // "connected", "stopped", "not_connected"
    std::string note;
};

void to_json(json& out, const CloudProvider& provider);

inline constexpr std::string_view kCloudNote =
    "Estado de sincronización detallado (pendientes/errores): no disponible sin API pública del cliente.";

// One record with its status chosen: connected when installed and running,
// stopped when installed only, else not_connected.
CloudProvider cloud_status_text(std::string id, std::string name, bool installed, bool running,
                                std::optional<std::string> folder);

// `sync_dir` of the OneDrive client's configuration ("~" is the home), or
// nothing when the text does not set it.
std::optional<std::string> onedrive_sync_dir(std::string_view config, const std::filesystem::path& home);

// The folder in Dropbox's info.json: the personal account's path, else the
// business one; nothing for text that is not JSON.
std::optional<std::string> dropbox_folder(std::string_view info_json);

// Where the job looks. The defaults are this user's and this system's.
struct CloudSources {
    std::filesystem::path home;  // defaults to $HOME
    std::filesystem::path proc = "/proc";
    std::string path;  // defaults to $PATH
};

CloudSources default_cloud_sources();

// Whether a process of that program runs (names compared as program names:
// any case, ".exe" ignored), by its short name or its executable's name.
bool is_process_running(const std::filesystem::path& proc, std::string_view name);

// The three records, in the order OneDrive, Google Drive, Dropbox. Never fails.
std::vector<CloudProvider> cloud_status_job(const CloudSources& sources);

// Commands of this module: cloud_status.
std::span<const CommandEntry> cloud_commands();

}  // namespace venno
