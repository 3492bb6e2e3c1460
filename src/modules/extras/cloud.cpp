/*
 * Builds the status records for three cloud-drive clients from what the home folder, the search
 * path and the process list show. cloud_status_job reads each client's files through read_text,
 * takes the folder out of them with onedrive_sync_dir or dropbox_folder, and falls back to
 * checking whether a folder exists. It passes installed, running and folder to cloud_status_text,
 * which picks the status word. default_cloud_sources supplies the home, proc and PATH the job
 * reads, and to_json shapes each record for the command's answer.
 */
#include "modules/extras/cloud.h"

#include <cstdlib>

#include "kernel/ascii.h"
#include "kernel/files.h"
#include "kernel/process.h"

namespace venno {

void to_json(json& out, const CloudProvider& provider) {
    out = json{{"id", provider.id},
               {"name", provider.name},
               {"installed", provider.installed},
               {"running", provider.running},
               {"folder", provider.folder ? json(*provider.folder) : json(nullptr)},
               {"status", provider.status},
               {"note", provider.note}};
}

CloudProvider cloud_status_text(std::string id, std::string name, bool installed, bool running,
                                std::optional<std::string> folder) {
    // installed decides first, so a client passed as not installed reads "not_connected" even
    // while its process runs. Google Drive is always passed false, so it always reads
    // "not_connected". An installed client that is not running reads "stopped".
    std::string status = !installed ? "not_connected" : running ? "connected" : "stopped";
    return CloudProvider{std::move(id),     std::move(name),        installed, running, std::move(folder),
                         std::move(status), std::string(kCloudNote)};
}

std::optional<std::string> onedrive_sync_dir(std::string_view config, const std::filesystem::path& home) {
    std::optional<std::string> found;
    // Every line is scanned and found is overwritten each time, so the last usable sync_dir line
    // wins.
    while (!config.empty()) {
        std::size_t end = config.find('\n');
        std::string_view line = trim_ascii(config.substr(0, end));
        config = end == std::string_view::npos ? std::string_view() : config.substr(end + 1);
        // Comment lines and other keys fail this prefix test. A longer key such as sync_dir_x
        // passes it but then fails the '=' test below.
        if (!line.starts_with("sync_dir")) continue;
        line = trim_ascii(line.substr(8));
        if (!line.starts_with('=')) continue;
        line = trim_ascii(line.substr(1));
        // One pair of surrounding quotes is stripped. A value that is empty afterwards is skipped,
        // so an earlier value stays. For example, sync_dir = "~/Docs" with home /home/u gives
        // /home/u/Docs.
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
        if (line.empty()) continue;
        if (line == "~")
            found = home.string();
        else if (line.starts_with("~/"))
            found = (home / std::string(line.substr(2))).string();
        else
            found = std::string(line);
    }
    return found;
}

std::optional<std::string> dropbox_folder(std::string_view info_json) {
    json info = parse_outside_json_or_discarded(info_json);
    if (!info.is_object()) return std::nullopt;
    // The personal account is tried first, so its path wins when both accounts have a string path.
    for (const char* account : {"personal", "business"}) {
        auto entry = info.find(account);
        if (entry == info.end() || !entry->is_object()) continue;
        auto path = entry->find("path");
        if (path != entry->end() && path->is_string()) return path->get<std::string>();
    }
    return std::nullopt;
}

namespace {

constexpr std::size_t kMaxClientFile = 1024 * 1024;

bool path_exists(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload makes an unreadable path count as absent instead of throwing.
    return std::filesystem::exists(path, ec);
}

std::optional<std::string> read_text(const std::filesystem::path& path) {
    // Files over 1 MiB or unreadable files give nothing, so the job treats them as missing.
    auto text = read_whole_file(path, kMaxClientFile);
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace

CloudSources default_cloud_sources() {
    CloudSources sources;
    const char* home = std::getenv("HOME");
    const char* path = std::getenv("PATH");
    sources.home = home != nullptr ? home : "";
    // An unset HOME leaves home empty, so the joined paths resolve against the current directory.
    // An unset PATH falls back to kDefaultSearchPath.
    sources.path = path != nullptr ? std::string(path) : std::string(kDefaultSearchPath);
    return sources;
}

std::vector<CloudProvider> cloud_status_job(const CloudSources& sources) {
    std::vector<CloudProvider> providers;

    // OneDrive: Debian's "onedrive" client.
    std::optional<std::string> onedrive;
    if (auto config = read_text(sources.home / ".config/onedrive/config"))
        onedrive = onedrive_sync_dir(*config, sources.home);
    // A configured sync_dir wins; ~/OneDrive counts only when no sync_dir was found. Whether the
    // client is installed depends only on finding the onedrive program on the search path.
    if (!onedrive && path_exists(sources.home / "OneDrive")) onedrive = (sources.home / "OneDrive").string();
    providers.push_back(cloud_status_text("onedrive", "OneDrive",
                                          find_on_search_path(sources.path, "onedrive").has_value(),
                                          is_process_running(sources.proc, "onedrive"), onedrive));

    // Google Drive has no client for Linux.
    providers.push_back(cloud_status_text("gdrive", "Google Drive", false,
                                          is_process_running(sources.proc, "GoogleDriveFS.exe"), std::nullopt));

    std::optional<std::string> dropbox;
    if (auto info = read_text(sources.home / ".dropbox/info.json")) dropbox = dropbox_folder(*info);
    // Dropbox counts as installed when info.json yields a folder or when ~/.dropbox-dist exists.
    bool dropbox_installed = dropbox.has_value() || path_exists(sources.home / ".dropbox-dist");
    providers.push_back(cloud_status_text("dropbox", "Dropbox", dropbox_installed,
                                          is_process_running(sources.proc, "dropbox"), dropbox));
    return providers;
}

}  // namespace venno
