#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "kernel/events.h"
#include "kernel/fd.h"
#include "modules/productivity/downloads.h"
#include "platform/stop_wake.h"

namespace venno {
namespace {

constexpr auto kSettle = std::chrono::milliseconds(700);
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Any of these bits means the watch yields no more events for this folder, so the watcher ends
// instead of waiting on a dead watch.
constexpr std::uint32_t kGoneMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

enum class Read { Changed, Nothing, Gone };

// Reads what is queued (waiting for it, or for `wake`, when `wait`); Gone
// once the folder itself was removed, moved or unmounted, or the descriptor
// failed.
Read read_changes(int fd, int wake, bool wait) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    // A wait of -1 blocks until either descriptor is readable, while 0 only checks. When just the
    // wake descriptor fired, the result is Nothing and the caller's loop tests stopping again.
    int ready = ::poll(p, 2, wait ? -1 : 0);
    if (ready < 0) return errno == EINTR ? Read::Nothing : Read::Gone;
    if ((p[0].revents & POLLIN) == 0) return Read::Nothing;
    // Aligned for the inotify_event casts below. Events that do not fit are read on the next call.
    alignas(inotify_event) char buffer[16 * 1024];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // The descriptor is non-blocking, so an empty queue reads as EAGAIN and counts as Nothing, not
    // as failure.
    if (n < 0) return errno == EINTR || errno == EAGAIN ? Read::Nothing : Read::Gone;
    for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & kGoneMask) return Read::Gone;
        // Each record is the fixed header plus `len` bytes of name, so this steps to the next
        // record.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return Read::Changed;
}

}  // namespace

std::vector<DownloadEntry> list_downloads_in(const std::string& folder, std::size_t limit) {
    // An empty folder name gives an empty list without touching the filesystem.
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (dir == nullptr) return {};
    std::vector<FileEntry> items;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        if (!is_listed_download(name)) continue;
        // Entries that file_entry_in cannot describe are skipped.
        if (auto entry = file_entry_in(::dirfd(dir), folder, name)) items.push_back(std::move(*entry));
    }
    ::closedir(dir);
    return newest_downloads(std::move(items), limit);
}

void watch_downloads(const std::string& folder, WatchControl& control) {
    Fd notifier(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    // If the notifier or the watch cannot be set up, the function returns without ever marking the
    // control ready.
    if (!notifier || ::inotify_add_watch(notifier.get(), folder.c_str(), kWatchMask) < 0) return;
    StopWake wake(control);
    if (!wake) return;
    // The baseline is taken before mark_ready, so every change after readiness is diffed against
    // it.
    DownloadMemory memory = download_memory(list_downloads_in(folder, kWatchedDownloads));
    control.mark_ready();
    while (!control.stopping()) {
        Read first = read_changes(notifier.get(), wake.fd(), true);
        if (first == Read::Gone) break;
        if (first == Read::Nothing) continue;
        // A download arrives as a burst of writes and renames: one listing
        // after it settles.
        if (!control.sleep_for(kSettle)) break;
        bool gone = false;
        // Non-blocking reads are repeated until nothing is queued, so events written during the
        // settle sleep do not trigger a second listing.
        for (Read more; (more = read_changes(notifier.get(), wake.fd(), false)) != Read::Nothing;)
            if (more == Read::Gone) {
                gone = true;
                break;
            }
        if (gone) break;
        auto now = list_downloads_in(folder, kWatchedDownloads);
        for (const auto& event : diff_downloads(memory, now)) emit_download_event(event);
        memory = download_memory(now);
        emit_event("downloads://changed");
    }
}

}  // namespace venno
