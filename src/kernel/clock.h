#pragma once
#include <cstdint>
#include <ctime>

namespace venno {

// Current wall-clock time as Unix milliseconds; 0 for any time before 1970.
std::uint64_t now_unix_ms();

// The conversion behind now_unix_ms, exposed for tests.
std::uint64_t unix_ms_from(const timespec& ts);

}  // namespace venno
