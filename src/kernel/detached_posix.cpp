/*
 * Starts argv[0] through posix_spawn with argv as its argument list, the inherited environment and
 * a session of its own, then hands the pid to a detached thread that waits for it, retrying when
 * interrupted, so the caller never waits.
 */
#include "kernel/detached.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "kernel/files.h"

extern char** environ;

namespace venno {

Result<void> spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return fail(os_error_text(EINVAL));
    std::vector<char*> args;
    // posix_spawn takes non-const pointers; the strings in argv stay alive and unchanged across
    // the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: it outlives the island and takes no signals meant for it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int err = posix_spawn(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0) return fail(os_error_text(err));
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace venno
