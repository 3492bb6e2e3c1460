#pragma once
// Starting another program that lives on its own (the music player, a file
// manager): no pipes, no deadline, nothing waited for by the caller.
#include <string>
#include <vector>

#include "kernel/result.h"

namespace venno {

// Starts argv[0] with these arguments (no shell), in a session of its own,
// with the core's working folder and environment. A detached reaper collects
// its exit so it never lingers as a zombie. Fails with the system's text.
Result<void> spawn_detached(const std::vector<std::string>& argv);

}  // namespace venno
