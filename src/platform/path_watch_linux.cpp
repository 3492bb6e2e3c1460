#include "platform/path_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace venno {
namespace {

// An entry made, gone, renamed, written or touched; the folder itself gone.
constexpr std::uint32_t kEntries = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// What ends a watch, or loses events: everything must be looked at again.
constexpr std::uint32_t kLost = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT | IN_Q_OVERFLOW;

bool is_folder(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_there(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

PathWatch::PathWatch() : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}

bool PathWatch::follow(const std::vector<std::string>& paths) {
    for (const auto& [wd, watched] : watches_) ::inotify_rm_watch(fd_.get(), wd);
    watches_.clear();
    if (!fd_) return false;
    // The same folder twice gives the same watch: masks and names add up.
    auto add = [&](const std::filesystem::path& where, std::uint32_t mask) {
        return ::inotify_add_watch(fd_.get(), where.c_str(), mask | IN_MASK_ADD);
    };
    for (const auto& text : paths) {
        const std::filesystem::path path(text);
        if (!path.is_absolute()) return false;
        if (is_there(path)) {
            const int wd = add(path, kEntries);
            if (wd < 0) return false;
            watches_[wd].itself = true;
        }
        // The nearest folder on the way that exists, for the next step's name.
        std::filesystem::path step = path, folder = path.parent_path();
        while (!is_folder(folder) && folder != folder.parent_path()) {
            step = folder;
            folder = folder.parent_path();
        }
        const int wd = add(folder, kEntries | IN_ONLYDIR);
        if (wd < 0) return false;
        watches_[wd].names.insert(step.filename().string());
    }
    return true;
}

bool PathWatch::changed() {
    bool touched = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                touched = true;
                continue;
            }
            // Events of watches followed before are stale.
            auto it = watches_.find(event->wd);
            if (it == watches_.end()) continue;
            if ((event->mask & kLost) != 0 || it->second.itself ||
                (event->len > 0 && it->second.names.contains(event->name)))
                touched = true;
        }
    }
    return touched;
}

}  // namespace venno
