#include "kernel/files.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

namespace venno {
namespace {

// Closes the descriptor on every path out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    auto out = path;
    out += suffix;
    return out;
}

Result<void> write_all(int fd, std::string_view bytes) {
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

// After a rename the new directory entry is only durable once the folder
// itself is flushed; a failure here changes nothing for the caller.
void sync_parent(const std::filesystem::path& path) {
    auto parent = path.parent_path();
    if (parent.empty()) parent = ".";
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string os_error_text(int err) {
    char buffer[256];
    const char* message = ::strerror_r(err, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", message, err);
}

Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes) {
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) return fail(os_error_text(errno));
    std::string out;
    char chunk[64 * 1024];
    for (;;) {
        ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) return fail(std::string(kFileTooLarge));
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
}

Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path, std::size_t max_bytes) {
    auto bytes = read_whole_file(path, max_bytes);
    if (bytes) return std::optional<std::string>(std::move(*bytes));
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path, ec);
    // The error_code is set for a missing path too; the type tells them apart.
    if (status.type() == std::filesystem::file_type::not_found) return std::optional<std::string>();
    return fail(bytes.error());
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path) { return with_suffix(path, ".tmp"); }

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    auto tmp = temporary_sibling(path);
    {
        // A link planted at the temporary name must not redirect the write.
        Fd file(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
        if (file.fd < 0) return fail(os_error_text(errno));
        VENNO_TRY(write_all(file.fd, bytes));
        if (::fsync(file.fd) != 0) return fail(os_error_text(errno));
        int fd = file.fd;
        file.fd = -1;
        if (::close(fd) != 0) return fail(os_error_text(errno));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(os_error_text(errno));
    sync_parent(path);
    return {};
}

Result<void> keep_aside_as_corrupt(const std::filesystem::path& path) {
    auto aside = with_suffix(path, ".corrupt");
    if (::rename(path.c_str(), aside.c_str()) != 0) return fail(os_error_text(errno));
    sync_parent(path);
    return {};
}

void CorruptFileGuard::found(const std::filesystem::path& path) {
    pending.reset();
    if (!keep_aside_as_corrupt(path)) pending = path;
}

Result<void> CorruptFileGuard::before_write() {
    if (!pending) return {};
    VENNO_TRY(keep_aside_as_corrupt(*pending));
    pending.reset();
    return {};
}

}  // namespace venno
