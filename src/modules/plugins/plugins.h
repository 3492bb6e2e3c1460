#pragma once
// User plugins: one folder per plugin inside the plugins folder, holding the
// manifest "plugin.json" and the page it names. The core stores, lists and
// reads them; what a plugin may do at run time is the front end's decision.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct PluginManifest {
    std::string id;
    std::string name;
    std::string version;
    std::string author;
    std::string description;
    std::vector<std::string> permissions;
    std::string entry = "index.html";
    std::string icon;
    std::optional<std::array<std::uint32_t, 2>> size;  // width, height
};

inline constexpr std::size_t kPluginIdMaxBytes = 64;
inline constexpr std::size_t kPluginPageMaxBytes = 2u * 1024 * 1024;
// Reading caps: a manifest is a few hundred bytes; a page can never be served
// beyond the preview server's own limit.
inline constexpr std::size_t kPluginManifestReadCap = 1u * 1024 * 1024;
inline constexpr std::size_t kPluginPageReadCap = 5u * 1024 * 1024;

inline constexpr std::array<std::string_view, 4> kPluginPermissions = {"media.read", "notify", "storage",
                                                                       "clipboard.write"};

inline constexpr std::string_view kPluginNoId = "El manifiesto no tiene id";
inline constexpr std::string_view kPluginBadId = "Id de plugin no válido (solo letras, números, - y _)";
inline constexpr std::string_view kPluginNoName = "El manifiesto necesita un nombre";
inline constexpr std::string_view kPluginUnknownPermission = "Permiso desconocido: ";
inline constexpr std::string_view kPluginPageTooLarge = "El HTML del plugin supera 2 MB";
inline constexpr std::string_view kPluginIdInvalid = "ID no válido";
inline constexpr std::string_view kPluginBadEntry = "Entrada no válida";

// 1 to 64 ASCII letters, digits, '-' or '_'; case is kept.
bool is_valid_plugin_id(std::string_view id);

// The application data folder joined with "plugins".
std::filesystem::path plugins_dir();

// The one manifest reader: a JSON object and nothing after it; members of
// other names ignored; a member present with the wrong type refuses the
// whole manifest with the reader's text.
Result<PluginManifest> read_plugin_manifest(std::string_view text);

// Every field, in the manifest's own order; size as [w, h] or null.
ordered_json plugin_manifest_json(const PluginManifest& manifest);

// One step of the listing: the manifest of the next entry that reads, parses
// and carries a valid id, or nothing once the listing is through.
class PluginFolderWalk {
public:
    explicit PluginFolderWalk(const std::filesystem::path& folder);
    std::optional<PluginManifest> next_plugin_manifest();

private:
    std::filesystem::directory_iterator it_;
};

// The plugins that can be listed, in the folder's own order; [] when the
// folder cannot be listed.
std::vector<PluginManifest> list_plugins(const std::filesystem::path& folder);

// Checks the manifest and page, then writes the page and the manifest (in
// that order, each replacing the old file in one step) into folder/ID.
// Nothing is written when the manifest as it would be stored could not be
// listed. Answers the id.
Result<std::string> install_plugin(const std::filesystem::path& folder, const json& manifest, std::string_view html);

// The page the plugin's manifest names, read from inside its folder.
Result<std::string> read_plugin_page(const std::filesystem::path& folder, std::string_view id);

// Creates the folder (failures ignored) and hands it to the desktop's file
// manager without waiting; nothing is reported.
void open_plugins_folder(const std::filesystem::path& folder);

std::span<const CommandEntry> plugins_commands();

// Hands a page to the preview server and answers its address.
using PluginPagePut = std::function<Result<std::string>(std::string_view html)>;

// plugin_page: the plugin's page read, `head` put before it and handed to
// `put`, in one call instead of plugin_html and then sandbox_put. Answers
// {"address"}, or {"error"} with the reader's text when the page cannot be
// read (the caller shows why in its place); a refused hand-over fails the call.
std::vector<CommandEntry> plugin_page_commands(PluginPagePut put);

}  // namespace venno
