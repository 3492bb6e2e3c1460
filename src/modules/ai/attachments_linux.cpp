// File-system side of chat attachments: metadata, folder listing and a read
// that refuses anything but a plain file and never takes more than its limit.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "modules/ai/attachments.h"
#include "kernel/fd.h"
#include "kernel/files.h"
#include "modules/ai/text.h"

namespace venno {

// Uses stat, so a symbolic link is judged by its target. An empty path or a failed stat gives
// nullopt rather than an error, so a missing path and an unreadable one look the same. Kinds other
// than folder and regular file keep the kind PathFacts starts with, but the size is still filled
// in.
std::optional<PathFacts> path_facts(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    PathFacts facts;
    if (S_ISDIR(st.st_mode))
        facts.kind = PathFacts::Kind::Folder;
    else if (S_ISREG(st.st_mode))
        facts.kind = PathFacts::Kind::File;
    facts.size = static_cast<std::uint64_t>(st.st_size);
    return facts;
}

// Returns at most limit names, in readdir's order, which is not sorted. A folder that cannot be
// opened yields an empty list, the same as an empty folder.
std::vector<std::string> folder_entry_names(const std::string& path, std::size_t limit) {
    std::vector<std::string> names;
    auto close_dir = [](DIR* d) { ::closedir(d); };
    std::unique_ptr<DIR, decltype(close_dir)> dir(::opendir(path.c_str()), close_dir);
    if (!dir) return names;
    while (names.size() < limit) {
        // readdir reports failure only through errno, so errno is cleared first. This tells the
        // end of the listing (null with errno 0) apart from a failed read.
        errno = 0;
        dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;  // the end, or an entry that cannot be read
        }
        std::string_view name = entry->d_name;
        // The self and parent entries are skipped and do not count toward limit.
        if (name == "." || name == "..") continue;
        names.push_back(utf8_lossy(name));
    }
    return names;
}

Result<FileBytes> read_plain_file(const std::string& path, std::uint64_t limit) {
    // O_NONBLOCK: opening a pipe must not wait for a writer; the type check
    // below refuses it anyway.
    Fd opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!opened) return fail(os_error_text(errno));
    const int fd = opened.get();

    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
    // The type is checked on the opened descriptor rather than the path, so the file judged is the
    // very one that is read.
    if (!S_ISREG(st.st_mode))
        return fail("No se puede adjuntar «" + path_display_name(path) + "»: no es un archivo normal");

    FileBytes file;
    file.size = static_cast<std::uint64_t>(st.st_size);
    // Reading one byte past limit detects oversize without trusting st_size, which can be stale or
    // zero. For example, with limit 100 up to 101 bytes are read, and getting 101 means over.
    const std::uint64_t wanted = limit + 1;
    // The reservation is capped at wanted, so a huge reported size never reserves more than limit
    // plus one byte.
    file.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, wanted)));
    char chunk[65536];
    while (file.bytes.size() < wanted) {
        std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, wanted - file.bytes.size()));
        ssize_t n = ::read(fd, chunk, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(os_error_text(errno));
        if (n == 0) break;
        file.bytes.append(chunk, static_cast<std::size_t>(n));
    }
    // When over the limit, the bytes are dropped and size becomes the larger of the stat size and
    // the bytes read, so it is at least limit + 1. Otherwise size is the count actually read, not
    // st_size.
    if (file.bytes.size() > limit) {
        file.over_limit = true;
        file.size = std::max<std::uint64_t>(file.size, file.bytes.size());
        file.bytes.clear();
    } else {
        file.size = file.bytes.size();
    }
    return file;
}

}  // namespace venno
