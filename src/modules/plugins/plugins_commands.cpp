// The plugin commands. Installing writes and flushes two files, so it runs as
// a task; the others only read and answer at once.
#include "modules/plugins/plugins.h"

#include <mutex>
#include <utility>

namespace venno {
namespace {

// Each manifest keeps its fields in their documented order, so the answer is
// the written text itself rather than a sorted value.
void list_body(const CommandCall&, const Responder& responder) {
    ordered_json out = ordered_json::array();
    for (const auto& manifest : list_plugins(plugins_dir())) out.push_back(plugin_manifest_json(manifest));
    responder.reply(Reply{true, out.dump(-1, ' ', false, ordered_json::error_handler_t::replace)});
}

Result<json> install_body(const CommandCall& call) {
    auto manifest = VENNO_TRY(call.args.any("manifest"));
    auto html = VENNO_TRY(call.args.text("html"));
    // Installs share the files' temporary names: one at a time.
    static std::mutex installing;
    std::lock_guard lock(installing);
    return VENNO_TRY(install_plugin(plugins_dir(), manifest, html));
}

Result<json> html_body(const CommandCall& call) {
    auto id = VENNO_TRY(call.args.text("id"));
    return VENNO_TRY(read_plugin_page(plugins_dir(), id));
}

Result<json> open_folder_body(const CommandCall&) {
    open_plugins_folder(plugins_dir());
    return nullptr;
}

const CommandEntry kCommands[] = {
    {"plugins_list", CommandMode::Sync, nullptr, list_body},
    {"plugin_install", CommandMode::Async, install_body},
    {"plugin_html", CommandMode::Sync, html_body},
    {"plugins_open_folder", CommandMode::Sync, open_folder_body},
};

}  // namespace

std::span<const CommandEntry> plugins_commands() { return kCommands; }

std::vector<CommandEntry> plugin_page_commands(PluginPagePut put) {
    return {
        {"plugin_page", CommandMode::Sync,
         [put = std::move(put)](const CommandCall& call) -> Result<json> {
             auto id = VENNO_TRY(call.args.text("id"));
             auto head = VENNO_TRY(call.args.text("head"));
             auto page = read_plugin_page(plugins_dir(), id);
             if (!page) return json{{"error", page.error()}};
             auto address = VENNO_TRY(put(head + *page));
             return json{{"address", std::move(address)}};
         }},
    };
}

}  // namespace venno
