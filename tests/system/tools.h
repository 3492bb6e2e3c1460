#pragma once
// Outside tools the device tests drive (pactl, pacat, a child holding a file
// open): run one to its end and take its output, or keep one running.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace venno::testing {

// Starts argv[0] from PATH; when `open_path` is given the child gets it open
// as descriptor 3.
inline pid_t spawn_tool(const std::vector<std::string>& argv, int out_fd = -1, const char* open_path = nullptr) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    if (open_path) posix_spawn_file_actions_addopen(&actions, 3, open_path, O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs the tool to its end: its standard output, and its exit status in `status`.
inline std::string run_tool(const std::vector<std::string>& argv, int* status = nullptr) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return "";
    pid_t pid = spawn_tool(argv, pipe_fds[1]);
    close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    close(pipe_fds[0]);
    int st = -1;
    if (pid > 0) waitpid(pid, &st, 0);
    if (status) *status = st;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A tool kept running until the end of the scope.
class RunningTool {
public:
    explicit RunningTool(const std::vector<std::string>& argv, const char* open_path = nullptr)
        : pid_(spawn_tool(argv, -1, open_path)) {}
    ~RunningTool() { stop(); }
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;
    bool started() const { return pid_ > 0; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_;
};

}  // namespace venno::testing
