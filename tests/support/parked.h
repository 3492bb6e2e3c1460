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

// Some thread of this process named `name` (as the OS keeps it, cut to 15
// bytes) is waiting in poll or ppoll, with a time-out or without one.
inline bool parked(std::string_view name, bool with_deadline) {
    name = name.substr(0, 15);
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
        if (number == SYS_poll && (static_cast<std::uint32_t>(args[2]) != 0xffffffffu) == with_deadline) return true;
#endif
        if (number == SYS_ppoll && (args[2] != 0) == with_deadline) return true;  // a null time-out is none
    }
    return false;
}

// Waits, bounded, until some thread of that name is parked so.
inline bool parks(std::string_view name, bool with_deadline,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (parked(name, with_deadline)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline bool parks_without_deadline(std::string_view name) { return parks(name, false); }

}  // namespace venno::testing
