// The POSIX side of kernel/files: descriptors, fsync and rename.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "kernel/fd.h"
#include "kernel/files.h"
#include "kernel/random_id.h"

namespace venno {

Result<void> write_whole_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void sync_parent_folder(const std::filesystem::path& path) {
    auto parent = path.parent_path();
    if (parent.empty()) parent = ".";
    Fd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
}

namespace {

// A temporary file beside the final one, under a name nobody can guess and
// created exclusively, holding the bytes flushed to disk.
Result<std::filesystem::path> write_private_temp(const std::filesystem::path& folder, std::string_view bytes,
                                                 FileMode mode = 0644) {
    for (int attempt = 0;; ++attempt) {
        auto tmp = folder / (".venno-" + random_hex_id() + ".part");
        Fd file(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file) {
            if (errno == EEXIST && attempt < 8) continue;
            return fail(os_error_text(errno));
        }
        auto written = [&]() -> Result<void> {
            VENNO_TRY(write_whole_fd(file.get(), bytes));
            // Private while it is written; the asked mode once it is moved in.
            if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0 || ::fsync(file.get()) != 0)
                return fail(os_error_text(errno));
            if (const int err = file.close(); err != 0) return fail(os_error_text(err));
            return {};
        }();
        if (!written) {
            ::unlink(tmp.c_str());
            return fail(written.error());
        }
        return tmp;
    }
}

}  // namespace

Result<bool> move_if_missing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) return fail(os_error_text(errno));
    // A file system without the flag: a hard link also refuses an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        return fail(os_error_text(errno));
    }
    ::unlink(from.c_str());
    return true;
}

Result<bool> write_if_missing(const std::filesystem::path& path, std::string_view bytes, FileMode mode) {
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    auto tmp = VENNO_TRY(write_private_temp(folder, bytes, mode));
    auto moved = move_if_missing(tmp, path);
    if (!moved || !*moved) ::unlink(tmp.c_str());
    if (moved && *moved) sync_parent_folder(path);
    return moved;
}

Result<std::filesystem::path> move_to_new_name(const std::filesystem::path& from, const std::filesystem::path& folder,
                                               std::string_view name, NameCounters counters) {
    for (int counter = counters.first - 1; counter <= counters.last; ++counter) {
        auto target = folder / (counter < counters.first ? std::string(name) : numbered_name(name, counter));
        if (VENNO_TRY(move_if_missing(from, target))) {
            sync_parent_folder(target);
            return target;
        }
    }
    return fail(std::string(kNoFreeName));
}

Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder, std::string_view name,
                                             NameCounters counters, std::string_view bytes) {
    auto tmp = VENNO_TRY(write_private_temp(folder, bytes));
    auto moved = move_to_new_name(tmp, folder, name, counters);
    if (!moved) ::unlink(tmp.c_str());
    return moved;
}

std::string os_error_text(int err) {
    char buffer[256];
    const char* message = ::strerror_r(err, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", message, err);
}

Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // Without blocking: opening a FIFO put in a file's place would wait for a
    // writer for ever. O_NONBLOCK changes nothing for a regular file's reads.
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) return fail(os_error_text(errno));
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return fail(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(std::string(kNotRegularFile));
    return read_whole_fd(file.get(), max_bytes, st);
}

Result<std::string> read_whole_fd(int fd, std::size_t max_bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) st.st_mode = 0;
    return read_whole_fd(fd, max_bytes, st);
}

Result<std::string> read_whole_fd(int fd, std::size_t max_bytes, const struct stat& st) {
    // Straight into the text, sized for what the file holds now and one
    // byte more. A regular file whose told size has come in full is at its
    // end when that read came back short, so the usual file takes one read;
    // one that grew meanwhile fills the spare byte and is read on, to the
    // cap. (Kernel files tell a size of 0 and hand out pieces: read to EOF.)
    const bool regular = S_ISREG(st.st_mode);
    std::size_t expected = regular ? static_cast<std::size_t>(st.st_size) : 0;
    std::string out;
    out.resize(std::min(expected, max_bytes) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            if (used > max_bytes) return fail(std::string(kFileTooLarge));
            out.resize(std::min(std::max<std::size_t>(used * 2, 64 * 1024), max_bytes + 1));
        }
        ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        if (n == 0) break;
        const bool short_read = static_cast<std::size_t>(n) < out.size() - used;
        used += static_cast<std::size_t>(n);
        if (regular && expected > 0 && short_read && used >= expected) break;
    }
    if (used > max_bytes) return fail(std::string(kFileTooLarge));
    out.resize(used);
    return out;
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, FileMode mode,
                               ModeRule rule) {
    auto tmp = temporary_sibling(path);
    // A link planted at the temporary name must not redirect the write.
    Fd file(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode)));
    if (!file) return fail(os_error_text(errno));
    auto written = [&]() -> Result<void> {
        if (rule == ModeRule::Exact && ::fchmod(file.get(), static_cast<mode_t>(mode)) != 0)
            return fail(os_error_text(errno));
        VENNO_TRY(write_whole_fd(file.get(), bytes));
        if (::fsync(file.get()) != 0) return fail(os_error_text(errno));
        if (const int err = file.close(); err != 0) return fail(os_error_text(err));
        if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(os_error_text(errno));
        return {};
    }();
    if (!written) {
        // A full disk leaves nothing behind: the file opened above is ours.
        ::unlink(tmp.c_str());
        return written;
    }
    sync_parent_folder(path);
    return {};
}

Result<void> keep_aside_as_corrupt(const std::filesystem::path& path) {
    auto aside = path;
    aside += ".corrupt";
    if (::rename(path.c_str(), aside.c_str()) != 0) return fail(os_error_text(errno));
    sync_parent_folder(path);
    return {};
}

}  // namespace venno
