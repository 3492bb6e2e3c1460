// The command list of the desktop's files, images and applications.
#include <algorithm>

#include "kernel/threads.h"
#include "system/apps.h"
#include "system/dragout.h"
#include "system/desktop_files.h"
#include "system/storage.h"
#include "system/thumbs.h"

namespace venno {
namespace {

json entries_json(const std::vector<FileEntry>& entries) {
    json out = json::array();
    for (const auto& e : entries) out.push_back(file_entry_json(e));
    return out;
}

// At most kMaxInfoPaths entries are read: 250 paths keep only the first 200. Paths that
// file_entry_from_path cannot describe are dropped, so the result can be shorter than the input
// and its positions may not match it.
Result<json> file_info_body(const CommandCall& call) {
    auto paths = VENNO_TRY(call.args.texts("paths"));
    if (paths.size() > kMaxInfoPaths) paths.resize(kMaxInfoPaths);
    std::vector<FileEntry> entries;
    for (const auto& p : paths)
        if (auto e = file_entry_from_path(p)) entries.push_back(std::move(*e));
    return entries_json(entries);
}

Result<json> fs_list_body(const CommandCall& call) {
    auto path = VENNO_TRY(call.args.text("path"));
    // The path is captured by value, so the blocking job owns its own copy of the text.
    return entries_json(VENNO_TRY(await_blocking([path] { return list_directory(path); })));
}

Result<json> file_open_body(const CommandCall& call) {
    auto path = VENNO_TRY(call.args.text("path"));
    // A Sync command, so opening runs on the calling thread.
    VENNO_TRY(open_path(path));
    return json(nullptr);
}

Result<json> file_reveal_body(const CommandCall& call) {
    auto path = VENNO_TRY(call.args.text("path"));
    // Asking the file manager is a D-Bus call that may wait on its start:
    // never on the main thread.
    VENNO_TRY(await_blocking([path] { return reveal_path(path); }));
    return json(nullptr);
}

Result<json> file_recycle_body(const CommandCall& call) {
    auto path = VENNO_TRY(call.args.text("path"));
    VENNO_TRY(await_blocking([path] { return recycle_path(path); }));
    return json(nullptr);
}

Result<json> file_thumb_body(const CommandCall& call) {
    auto path = VENNO_TRY(call.args.text("path"));
    // thumb_side turns the optional size argument into the side passed to file_thumbnail.
    const int side = thumb_side(VENNO_TRY(call.args.opt_integer("size")));
    // An empty optional, whether from file_thumbnail or from the empty value given to
    // await_blocking, is answered as JSON null.
    auto url = await_blocking([path, side] { return file_thumbnail(path, side); }, std::optional<std::string>());
    return url ? json(*url) : json(nullptr);
}

// Known places come first in the array, followed by one entry for each drive.
Result<json> fs_places_body(const CommandCall&) {
    json out = json::array();
    for (const auto& p : known_places()) out.push_back(place_json(p));
    // A drive's mount point is where the picker opens it.
    for (const auto& d : list_drives()) out.push_back(place_json(drive_place(d.label, d.letter)));
    return out;
}

// The mode sets whether a command runs as Sync or Async; the ones that use await_blocking are the
// Async ones.
const CommandEntry kCommands[] = {
    {"file_info", CommandMode::Sync, file_info_body},        {"fs_list", CommandMode::Async, fs_list_body},
    {"file_open", CommandMode::Sync, file_open_body},        {"file_reveal", CommandMode::Async, file_reveal_body},
    {"file_recycle", CommandMode::Async, file_recycle_body}, {"file_thumb", CommandMode::Async, file_thumb_body},
    {"fs_places", CommandMode::Async, fs_places_body},
};

}  // namespace

// The array is static, so the returned span stays valid for the whole program.
std::span<const CommandEntry> desktop_files_commands() { return kCommands; }

// The lambdas capture this, so the entries must not outlive the service.
std::vector<CommandEntry> AppsService::commands() {
    return {
        {"apps_icon", CommandMode::Async,
         [this](const CommandCall& call) -> Result<json> {
             auto id = VENNO_TRY(call.args.text("id"));
             // A cached icon answers at once, with no blocking job.
             if (auto hit = icons_.get(id)) return json(*hit);
             // id is captured by value for the job, and an empty optional becomes JSON null.
             auto url = await_blocking([this, id] { return icons_.app_icon(id); }, std::optional<std::string>());
             return url ? json(*url) : json(nullptr);
         }},
        {"apps_list", CommandMode::Async,
         [this](const CommandCall& call) -> Result<json> {
             // A missing refresh argument counts as false.
             const bool refresh = VENNO_TRY(call.args.opt_boolean("refresh")).value_or(false);
             // apps_.list receives the refresh flag, the current time and a loader that enumerates
             // and filters applications on the blocking pool, with an empty vector given as the
             // value for await_blocking.
             auto list = apps_.list(refresh, AppClock::now(), [] {
                 return await_blocking([] { return filter_apps(apps_os::enumerate()); }, std::vector<AppEntry>());
             });
             json out = json::array();
             for (const auto& e : list) out.push_back(app_entry_json(e));
             return out;
         }},
        {"apps_launch", CommandMode::Sync,
         [this](const CommandCall& call) -> Result<json> {
             auto id = VENNO_TRY(call.args.text("id"));
             VENNO_TRY(apps_.launch(id));
             return json(nullptr);
         }},
    };
}

// The only event listed here is the drag-out end event.
std::span<const std::string_view> desktop_files_events() {
    static constexpr std::string_view kEvents[] = {
        kDragEndEvent,
    };
    return kEvents;
}

}  // namespace venno
