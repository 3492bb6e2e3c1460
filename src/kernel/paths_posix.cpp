/*
 * Reads the current user's home folder from the user database: getpwuid_r's buffer starts at
 * sysconf's hint, or 4096 without one, and doubles on each ERANGE up to 1 MiB, and a missing entry
 * or folder gives an empty string.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "kernel/paths.h"

namespace venno {

std::string account_home() {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr) return {};
    return found->pw_dir;
}

}  // namespace venno
