#pragma once
// The one owner of a file descriptor: move-only, and what it holds is closed
// exactly once, when the owner lets go of it or goes out of scope.
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace venno {

// Closes fd once. Linux frees the descriptor even when close is interrupted,
// so EINTR is no failure and a retry could close a descriptor another thread
// has opened since. Answers 0 or the error close reported.
inline int close_fd(int fd) noexcept {
    if (fd < 0) return 0;
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Gives the descriptor up to the caller, who closes it from now on.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

    // Closes what is held (unless it is fd itself) and takes fd instead.
    void reset(int fd = -1) noexcept {
        const int old = std::exchange(fd_, fd);
        if (old != fd) close_fd(old);
    }

    // Closes now, for a writer that must hear of a failed close (a write the
    // file system reports only then): 0 or the error.
    int close() noexcept { return close_fd(release()); }

private:
    int fd_ = -1;
};

}  // namespace venno
