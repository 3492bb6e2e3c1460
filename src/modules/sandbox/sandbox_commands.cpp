// The commands of saving into Downloads (the preview server's are its
// service's). Saving writes and flushes files, so those run as tasks, never
// on the main loop.
#include "modules/sandbox/generated_files.h"
#include "modules/sandbox/preview_server.h"

#include "kernel/unicode.h"

namespace venno {
namespace {

// The path's native string goes through utf8_lossy before it becomes JSON text.
json path_text(const std::filesystem::path& path) { return utf8_lossy(path.string()); }

Result<json> save_generated_body(const CommandCall& call) {
    auto name = VENNO_TRY(call.args.text("name"));
    auto text = VENNO_TRY(call.args.opt_text("text"));
    auto base64 = VENNO_TRY(call.args.opt_text("base64"));
    return path_text(VENNO_TRY(save_generated(name, text, base64)));
}

Result<std::vector<ProjectFile>> read_project_files(const json& v) {
    // Anything but an array is refused, and the message names the type it got.
    if (!v.is_array()) return fail("invalid type: " + describe_json_value(v) + ", expected a sequence");
    std::vector<ProjectFile> files;
    files.reserve(v.size());
    // The first bad item fails the whole list. The file count is checked later by
    // save_project_zip.
    for (const auto& item : v) files.push_back(VENNO_TRY(read_project_file(item)));
    return files;
}

Result<json> save_project_zip_body(const CommandCall& call) {
    auto name = VENNO_TRY(call.args.text("name"));
    auto files = VENNO_TRY(call.args.record("files", read_project_files));
    return path_text(VENNO_TRY(save_project_zip(name, files)));
}

Result<json> fetch_body(const CommandCall& call) {
    auto url = VENNO_TRY(call.args.text("url"));
    auto name = VENNO_TRY(call.args.opt_text("name"));
    return path_text(VENNO_TRY(fetch_to_downloads(url, name)));
}

// The download also waits on the network, which is one more reason these run as tasks.
const CommandEntry kCommands[] = {
    {"save_generated", CommandMode::Async, save_generated_body},
    {"save_project_zip", CommandMode::Async, save_project_zip_body},
    {"fetch_to_downloads", CommandMode::Async, fetch_body},
};

}  // namespace

std::span<const CommandEntry> sandbox_commands() { return kCommands; }

}  // namespace venno
