/*
 * Builds FileEntry values on POSIX from stat results, either by stat on a whole path or by fstatat
 * on a name inside an open folder descriptor, and hands the facts to make_file_entry.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "kernel/file_entry.h"

namespace venno {
namespace {

PathFacts facts_of(const struct stat& st) {
    // Seconds and nanoseconds of the modification time stay separate fields in PathFacts.
    return PathFacts{S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec,
                     st.st_mtim.tv_nsec};
}

}  // namespace

std::optional<FileEntry> file_entry_from_path(std::string_view path) {
    const std::string text(path);
    struct stat st {};
    if (text.empty() || ::stat(text.c_str(), &st) != 0) return std::nullopt;
    return make_file_entry(path, facts_of(st));
}

std::optional<FileEntry> file_entry_in(int dir_fd, std::string_view folder, std::string_view name) {
    const std::string text(name);
    struct stat st {};
    // Flag 0 makes fstatat follow a link, matching stat above; an empty name fails before any
    // call.
    if (text.empty() || ::fstatat(dir_fd, text.c_str(), &st, 0) != 0) return std::nullopt;
    return make_file_entry(join_entry_path(folder, name), facts_of(st));
}

}  // namespace venno
