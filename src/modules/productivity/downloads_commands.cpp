/*
 * Registers the Downloads commands and their three events. Listing runs as an async blocking job.
 * The folder's path is answered at once, with invalid UTF-8 bytes replaced.
 */
#include <algorithm>

#include "kernel/paths.h"
#include "kernel/threads.h"
#include "kernel/unicode.h"
#include "modules/productivity/downloads.h"

namespace venno {
namespace {

Result<json> list_body(const CommandCall& call) {
    auto limit = VENNO_TRY(call.args.opt_uint("limit"));
    // A given limit is clamped to kMaxDownloads, so 1000 becomes 300. A missing limit means
    // kDefaultDownloads (40), and 0 lists nothing.
    const std::size_t count =
        limit ? static_cast<std::size_t>(std::min<std::uint64_t>(*limit, kMaxDownloads)) : kDefaultDownloads;
    // The folder's every item is read before sorting: a blocking job.
    auto entries = await_blocking([count] { return list_downloads(count); }, std::vector<DownloadEntry>{});
    json out = json::array();
    for (const auto& entry : entries) out.push_back(download_entry_json(entry));
    return out;
}

Result<json> folder_body(const CommandCall&) { return json(utf8_lossy(downloads_dir().string())); }

const CommandEntry kCommands[] = {
    {"downloads_list", CommandMode::Async, list_body},
    {"downloads_folder", CommandMode::Sync, folder_body},
};

}  // namespace

std::span<const CommandEntry> downloads_commands() { return kCommands; }

std::span<const std::string_view> downloads_events() {
    static constexpr std::string_view kEvents[] = {
        "downloads://progress",
        "downloads://done",
        "downloads://changed",
    };
    return kEvents;
}

}  // namespace venno
