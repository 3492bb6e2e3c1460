#pragma once
// The Downloads folder: its newest entries, which of them a browser is still
// writing, and the watcher that tells the island about progress and arrivals.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/command.h"
#include "kernel/file_entry.h"
#include "kernel/json.h"
#include "platform/watch.h"

namespace venno {

struct DownloadEntry {
    FileEntry file;
    bool in_progress = false;
};
json download_entry_json(const DownloadEntry& entry);

inline constexpr std::size_t kDefaultDownloads = 40;
inline constexpr std::size_t kMaxDownloads = 300;
inline constexpr std::size_t kWatchedDownloads = 60;

// Lock files of office programs ("~$x") and Explorer's "desktop.ini" are no
// downloads.
bool is_listed_download(std::string_view name);

// The name marks a file still being written (".crdownload", ".part",
// ".partial", ".download", ".opdownload", any letter case).
bool is_in_progress_name(std::string_view name);

// From a folder's entries in listing order: the listed ones, without the
// empty placeholder a browser keeps under the final name while "NAME.part"
// exists, newest first (equal times keep the listing's order), at most limit.
std::vector<DownloadEntry> newest_downloads(std::vector<FileEntry> items, std::size_t limit);

// newest_downloads over the folder's items; empty when it cannot be read.
std::vector<DownloadEntry> list_downloads_in(const std::string& folder, std::size_t limit);
std::vector<DownloadEntry> list_downloads(std::size_t limit);

// The watcher's memory: the size of each entry of its last listing, by path.
using DownloadMemory = std::unordered_map<std::string, std::uint64_t>;
DownloadMemory download_memory(const std::vector<DownloadEntry>& entries);

struct DownloadEvent {
    enum class Kind { Progress, Done } kind = Kind::Progress;
    DownloadEntry entry;
};
// What one new listing tells against the last: growing unfinished files and
// finished files not listed before (folders excepted), newest first.
std::vector<DownloadEvent> diff_downloads(const DownloadMemory& before, const std::vector<DownloadEntry>& now);

// Sends "downloads://progress" ({bytes, name}) or "downloads://done" (the entry).
void emit_download_event(const DownloadEvent& event);

// Watches the folder until it is gone or the watch is stopped: after each
// burst of changes (700 ms), lists it, emits the events of the diff and
// "downloads://changed". Ready once the watch and the first listing are in
// place.
void watch_downloads(const std::string& folder, WatchControl& control);

inline constexpr std::string_view kDownloadsThread = "venno-downloads";
// The "venno-downloads" watcher: watch_downloads on the Downloads folder.
void downloads_watch_loop(WatchControl& control);

// downloads_list, downloads_folder.
std::span<const CommandEntry> downloads_commands();
std::span<const std::string_view> downloads_events();

}  // namespace venno
