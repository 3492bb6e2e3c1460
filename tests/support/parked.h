#pragma once
// Whether a watcher thread rests: blocked in poll with no time-out, so only
// an event or a wake-up can end its wait (a thread that looks again on a
// timer always has one). Read from /proc: the system call a blocked thread
// is in, and its arguments.
#include <sys/syscall.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace venno::testing {

// How many threads of this process named `name` (as the OS keeps it, cut
// to 15 bytes) are waiting in poll or ppoll, with a time-out or without one.
inline int parked(std::string_view name, bool with_deadline) {
    name = name.substr(0, 15);
    int count = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string thread;
        if (!std::getline(comm, thread) || thread != name) continue;
        std::ifstream call(it->path() / "syscall");
        long number = -1;
        if (!(call >> number)) continue;  // "running"
        std::uint64_t args[3] = {};
        call >> std::hex >> args[0] >> args[1] >> args[2];
        if (!call) continue;
#ifdef SYS_poll
        // An int, -1 for none, whatever the register's upper half holds.
        if (number == SYS_poll && (static_cast<std::uint32_t>(args[2]) != 0xffffffffu) == with_deadline) ++count;
#endif
        if (number == SYS_ppoll && (args[2] != 0) == with_deadline) ++count;  // a null time-out is none
    }
    return count;
}

// Waits, bounded, until at least `threads` threads of that name are parked so.
inline bool parks(std::string_view name, bool with_deadline, int threads = 1,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (parked(name, with_deadline) >= threads) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline bool parks_without_deadline(std::string_view name, int threads = 1) { return parks(name, false, threads); }

}  // namespace venno::testing
