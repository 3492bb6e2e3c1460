#pragma once
// A real file system that fills up: a tmpfs of a few KiB mounted over a
// folder in a mount namespace of the test's own, so nothing outside sees
// it. The body runs in a forked child (a namespace cannot be entered by a
// process with threads), and its verdict comes back through a pipe.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace venno::testing {

namespace small_filesystem_detail {

inline bool write_text(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of its own: directly as root, else inside a user
// namespace where this user is root.
inline std::string enter_mount_namespace() {
    if (::unshare(CLONE_NEWNS) == 0) return "";
    const auto uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (!write_text("/proc/self/setgroups", "deny") || !write_text("/proc/self/uid_map", "0 " + uid + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + gid + " 1"))
        return "cannot map the user into its namespace";
    return "";
}

}  // namespace small_filesystem_detail

// Runs body(folder) with a tmpfs of `kib` KiB over folder; answers what the
// body answered ("" for a pass) or why the file system could not be made.
inline std::string on_small_filesystem(const std::filesystem::path& folder, unsigned kib,
                                       const std::function<std::string(const std::filesystem::path&)>& body) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::string verdict = small_filesystem_detail::enter_mount_namespace();
        if (verdict.empty() && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            verdict = std::string("mount private: ") + std::strerror(errno);
        const std::string options = "size=" + std::to_string(kib) + "k,mode=0700";
        if (verdict.empty() && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            verdict = std::string("mount tmpfs: ") + std::strerror(errno);
        if (verdict.empty()) verdict = body(folder);
        if (verdict.empty()) verdict = "pass";
        (void)!::write(pipe_fds[1], verdict.data(), verdict.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string verdict;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        verdict.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (verdict.empty()) return "the child ended without a verdict (status " + std::to_string(status) + ")";
    return verdict == "pass" ? "" : verdict;
}

// Takes every free byte of the file system that holds folder, in a file
// named "fill" there.
inline std::string fill_up(const std::filesystem::path& folder) {
    const int fd = ::open((folder / "fill").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return std::string("fill: ") + std::strerror(errno);
    const std::string block(4096, 'f');
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n > 0) continue;
        const int err = errno;
        ::close(fd);
        // A last piece smaller than a block may still fit.
        if (n < 0 && err == ENOSPC) {
            const int one = ::open((folder / "fill").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            while (one >= 0 && ::write(one, "f", 1) == 1) {}
            if (one >= 0) ::close(one);
            return "";
        }
        return std::string("fill: ") + std::strerror(err);
    }
}

}  // namespace venno::testing
