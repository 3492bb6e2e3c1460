/*
 * Lists the Downloads folder's newest entries and marks the ones still being written. It also
 * turns two successive listings into progress and arrival events. newest_downloads filters and
 * sorts a listing, and download_memory records each path's size. diff_downloads compares the next
 * listing with that memory, and emit_download_event sends each result.
 */
#include "modules/productivity/downloads.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "kernel/ascii.h"
#include "kernel/events.h"
#include "kernel/paths.h"
#include "kernel/unicode.h"

namespace venno {
namespace {

constexpr std::array<std::string_view, 5> kInProgressEndings = {".crdownload", ".part", ".partial", ".download",
                                                                ".opdownload"};

}  // namespace

json download_entry_json(const DownloadEntry& entry) {
    json out = file_entry_json(entry.file);
    out["inProgress"] = entry.in_progress;
    return out;
}

// Drops names starting with "~", "desktop.ini" in any ASCII case, and the "." and ".." entries.
bool is_listed_download(std::string_view name) {
    return !name.empty() && !name.starts_with('~') && ascii_lower(name) != "desktop.ini" && name != "." && name != "..";
}

bool is_in_progress_name(std::string_view name) {
    // The name is lowered once, so a single ends_with test per ending covers any letter case, as
    // in "File.CRDOWNLOAD".
    const std::string lowered = unicode_lower(name);
    return std::any_of(kInProgressEndings.begin(), kInProgressEndings.end(),
                       [&](std::string_view ending) { return std::string_view(lowered).ends_with(ending); });
}

std::vector<DownloadEntry> newest_downloads(std::vector<FileEntry> items, std::size_t limit) {
    // Firefox writes NAME.part beside an empty NAME: the file is announced
    // once, under its final name, when the ".part" is gone.
    std::unordered_set<std::string> names;
    // All names are gathered first, so the check below finds a ".part" sibling wherever it falls
    // in the listing. Example: "a.zip" beside "a.zip.part" is dropped, and "a.zip.part" stays,
    // marked in progress.
    for (const auto& item : items) names.insert(item.name);
    std::vector<DownloadEntry> entries;
    entries.reserve(items.size());
    for (auto& item : items) {
        if (!is_listed_download(item.name) || names.contains(item.name + ".part")) continue;
        const bool in_progress = is_in_progress_name(item.name);
        entries.push_back(DownloadEntry{std::move(item), in_progress});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DownloadEntry& a, const DownloadEntry& b) { return a.file.modified > b.file.modified; });
    // The cut comes after sorting, so the limit keeps the newest entries.
    if (entries.size() > limit) entries.resize(limit);
    return entries;
}

std::vector<DownloadEntry> list_downloads(std::size_t limit) {
    return list_downloads_in(downloads_dir().string(), limit);
}

DownloadMemory download_memory(const std::vector<DownloadEntry>& entries) {
    DownloadMemory memory;
    for (const auto& e : entries) memory[e.file.path] = e.file.size;
    return memory;
}

std::vector<DownloadEvent> diff_downloads(const DownloadMemory& before, const std::vector<DownloadEntry>& now) {
    std::vector<DownloadEvent> events;
    // Example: "x.crdownload" first seen at 10 bytes gives Progress, and again at 20 bytes; at 20
    // bytes once more it gives nothing. Once it is renamed to "x", that path is new, so Done
    // follows. A finished file seen before gives nothing.
    for (const auto& entry : now) {
        auto known = before.find(entry.file.path);
        if (entry.in_progress) {
            if (known == before.end() || known->second != entry.file.size)
                events.push_back({DownloadEvent::Kind::Progress, entry});
        } else if (known == before.end() && !entry.file.is_dir) {
            events.push_back({DownloadEvent::Kind::Done, entry});
        }
    }
    return events;
}

void emit_download_event(const DownloadEvent& event) {
    if (event.kind == DownloadEvent::Kind::Progress)
        emit_json("downloads://progress", json{{"bytes", event.entry.file.size}, {"name", event.entry.file.name}});
    else
        emit_json("downloads://done", download_entry_json(event.entry));
}

void downloads_watch_loop(WatchControl& control) {
    const std::string folder = downloads_dir().string();
    if (!folder.empty()) watch_downloads(folder, control);
}

}  // namespace venno
