/*
 * Reads the realtime clock and converts whole seconds and nanoseconds to Unix milliseconds, giving
 * 0 before 1970.
 */
#include "kernel/clock.h"

namespace venno {

std::uint64_t unix_ms_from(const timespec& ts) {
    if (ts.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u;
}

std::uint64_t now_unix_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return unix_ms_from(ts);
}

}  // namespace venno
