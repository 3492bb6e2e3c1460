#pragma once
// Waiting for processes that are not the test's children to end. A signal is
// delivered after kill() returns, so a process killed a moment ago may still
// be running: tests wait (bounded) instead of looking once.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace venno::testing {

// True once `pid` has ended (a zombie counts as ended), within `ms`.
inline bool ends_within(pid_t pid, int ms) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, ms);
    ::close(fd);
    return ready > 0;
}

}  // namespace venno::testing
