#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "kernel/fd.h"
#include "kernel/files.h"
#include "kernel/process.h"
#include "kernel/unicode.h"

extern char** environ;

namespace venno {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    Fd read, write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

bool is_executable_file(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program to execute: PATH is searched here, before any child exists, so
// the child only calls execve and a missing program is an error of our own.
Result<std::filesystem::path> resolve_program(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return fail(os_error_text(ENOENT));
    if (auto found = find_on_path(argv.front())) return *found;
    return fail(os_error_text(ENOENT));
}

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Reads what is there into `into` up to cap, dropping the rest so the child
// never blocks on a full pipe; or hands every piece to `sink` when one is
// given. False at end of file or on error.
bool drain(int fd, std::string& into, std::size_t cap, bool& truncated,
           const std::function<void(std::string_view)>& sink = {}) {
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0 && sink) {
            sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            continue;
        }
        if (n > 0) {
            const std::size_t room = cap > into.size() ? cap - into.size() : 0;
            const std::size_t take = std::min<std::size_t>(room, static_cast<std::size_t>(n));
            into.append(buffer.data(), take);
            if (take < static_cast<std::size_t>(n)) truncated = true;
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN;
    }
}

// Turns pieces of output into whole lines for `on_line` (see ProcessOptions).
std::function<void(std::string_view)> line_sink(std::function<bool(std::string_view)> on_line, std::size_t cap) {
    struct Lines {
        std::function<bool(std::string_view)> on_line;
        std::size_t cap;
        std::string pending;
        bool ended = false;
        bool overlong = false;  // the line being gathered passed the cap
    };
    auto lines = std::make_shared<Lines>(Lines{std::move(on_line), cap, {}, false, false});
    return [lines](std::string_view bytes) {
        auto& l = *lines;
        while (!l.ended && !bytes.empty()) {
            const auto nl = bytes.find('\n');
            const auto piece = bytes.substr(0, nl);
            if (!l.overlong && l.pending.size() + piece.size() <= l.cap)
                l.pending.append(piece);
            else
                l.overlong = true;
            if (nl == std::string_view::npos) return;
            bytes.remove_prefix(nl + 1);
            std::string_view line(l.pending);
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (!l.overlong && !l.on_line(line)) l.ended = true;
            l.pending.clear();
            l.overlong = false;
        }
    };
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// ---- the child keeper ------------------------------------------------------

// The island's end of the keeper's socket; -1 while no keeper runs.
std::atomic<int> keeper_socket{-1};

// One record per child: +group when it starts, -group before it is reaped
// (so a group id the system hands out again is never ended by mistake).
void tell_keeper(std::int32_t record) {
    const int fd = keeper_socket.load(std::memory_order_acquire);
    if (fd < 0) return;
    // A keeper that died leaves children unguarded, never the island ended
    // by SIGPIPE.
    while (::send(fd, &record, sizeof record, MSG_NOSIGNAL) < 0 && errno == EINTR) {}
}

constexpr std::size_t kKeeperGroups = 4096;
// The keeper's own copy (after fork); the island never touches it.
std::int32_t keeper_groups[kKeeperGroups];

bool group_alive(std::int32_t group) { return ::kill(-group, 0) == 0 || errno == EPERM; }

void pause_ms(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1'000'000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

// Runs in the forked keeper: async-signal-safe calls only, no allocation.
[[noreturn]] void keeper_main(int from_island, long grace_ms) {
    ::prctl(PR_SET_NAME, "venno-keeper", 0, 0, 0);
    for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE}) ::signal(sig, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Hold nothing of the island's: a listening socket or a pipe kept open
    // here would outlive it.
    if (from_island != 3) {
        ::dup2(from_island, 3);
        from_island = 3;
    }
    ::close_range(4, ~0U, 0);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
        if (null > 3) ::close(null);
    }

    std::size_t count = 0;
    for (;;) {
        std::int32_t record = 0;
        const ssize_t n = ::recv(from_island, &record, sizeof record, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof record)) break;  // the island is gone
        if (record > 0) {
            if (count < kKeeperGroups) keeper_groups[count++] = record;
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                if (keeper_groups[i] != -record) continue;
                keeper_groups[i] = keeper_groups[--count];
                break;
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i) ::kill(-keeper_groups[i], SIGTERM);
    // A few seconds to finish up (FFmpeg writes its file's end), then the rest.
    for (long waited = 0; waited < grace_ms; waited += 50) {
        bool any = false;
        for (std::size_t i = 0; i < count && !any; ++i) any = group_alive(keeper_groups[i]);
        if (!any) ::_exit(0);
        pause_ms(50);
    }
    for (std::size_t i = 0; i < count; ++i) ::kill(-keeper_groups[i], SIGKILL);
    ::_exit(0);
}

}  // namespace

struct ChildProcess::Os {
    ProcessOptions options;
    ProcessId pid = -1;
    Fd pidfd;
    Fd out, err;
    std::mutex stdin_lock;
    Fd in;
    Clock::time_point started;
    bool reaped = false;
};

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(ProcessOptions options) {
    const auto program = VENNO_TRY(resolve_program(options.argv));
    auto out = VENNO_TRY(make_pipe());
    auto err = VENNO_TRY(make_pipe());
    std::optional<Pipe> in;
    if (options.stdin_pipe) in = VENNO_TRY(make_pipe());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in) {
        posix_spawn_file_actions_adddup2(&actions, in->read.get(), 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    auto argv = c_argv(options.argv);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail(os_error_text(rc));
    tell_keeper(pid);

    auto os = std::make_unique<Os>();
    os->started = Clock::now();
    os->pid = pid;
    os->pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    os->out = std::move(out.read);
    os->err = std::move(err.read);
    if (in) os->in = std::move(in->write);
    set_nonblocking(os->out.get());
    set_nonblocking(os->err.get());
    if (options.on_stdout_line)
        options.on_stdout = line_sink(std::exchange(options.on_stdout_line, nullptr), options.stdout_cap);
    os->options = std::move(options);
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(os)));
}

ChildProcess::ChildProcess(std::unique_ptr<Os> os) : os_(std::move(os)) {}

ChildProcess::~ChildProcess() {
    if (os_->reaped) return;
    // Dropped without waiting: end the group and reap so nothing lingers.
    kill_process_group(os_->pid);
    tell_keeper(-os_->pid);
    int status = 0;
    while (::waitpid(os_->pid, &status, 0) < 0 && errno == EINTR) {}
}

ProcessId ChildProcess::pid() const { return os_->pid; }

Result<void> ChildProcess::write_stdin(std::string_view bytes) {
    std::lock_guard lock(os_->stdin_lock);
    if (!os_->in) return fail(os_error_text(EBADF));
    // A child that has ended has closed its end: the write fails with EPIPE
    // rather than a SIGPIPE ending the island. The signal is held back on
    // this thread and a pending one taken away before it is let through.
    sigset_t pipe_signal, previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    int error = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::write(os_->in.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (error == EPIPE) {
        const timespec now{};
        while (::sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {}
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error != 0) return fail(os_error_text(error));
    return {};
}

void ChildProcess::close_stdin() {
    std::lock_guard lock(os_->stdin_lock);
    os_->in.reset();
}

ProcessOutcome ChildProcess::wait(const std::function<void()>& exited) {
    Os& os = *os_;
    ProcessOutcome outcome;
    const auto deadline = os.started + os.options.limit;
    std::optional<Clock::time_point> pipes_until;  // set once the child has ended
    std::optional<int> status;

    const auto child_ended = [&] {
        // Seen, not yet reaped: the id stays ours while `exited` runs.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(os.pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0 || info.si_pid == 0)
            return false;
        if (exited) exited();
        tell_keeper(-os.pid);
        int raw = 0;
        while (::waitpid(os.pid, &raw, 0) < 0 && errno == EINTR) {}
        os.reaped = true;
        status = raw;
        os.pidfd.reset();
        pipes_until = Clock::now() + os.options.grace;
        return true;
    };

    auto next_check = os.started + os.options.check_every;
    for (;;) {
        if (!os.out && !os.err && status) break;
        const auto now = Clock::now();
        if (os.options.keep_running && !status && !outcome.stopped && !outcome.timed_out && now >= next_check) {
            next_check = now + os.options.check_every;
            if (!os.options.keep_running()) {
                outcome.stopped = true;
                kill_process_group(os.pid);
            }
        }
        if (!outcome.timed_out && now >= deadline) {
            outcome.timed_out = true;
            kill_process_group(os.pid);
            if (!pipes_until) pipes_until = now + os.options.grace;
        }
        if (pipes_until && now >= *pipes_until) {
            if (!status) {
                // Killed but not reported yet: it cannot run on; wait for it.
                if (os.pidfd) {
                    pollfd p{os.pidfd.get(), POLLIN, 0};
                    ::poll(&p, 1, -1);
                }
                child_ended();
            }
            break;
        }

        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        const auto add = [&](const Fd& fd) {
            if (fd) fds[count++] = pollfd{fd.get(), POLLIN, 0};
        };
        add(os.out);
        add(os.err);
        if (!status) add(os.pidfd);
        auto until = deadline;
        if (outcome.timed_out) {
            until = *pipes_until;
        } else if (pipes_until) {
            until = std::min(deadline, *pipes_until);
        }
        auto wait_for = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        // Without a pidfd (old kernels) the child is looked for every 50 ms.
        if (!status && !os.pidfd) wait_for = std::min<long long>(wait_for, 50);
        if (os.options.keep_running && !status && !outcome.stopped)
            wait_for =
                std::min<long long>(wait_for, std::chrono::ceil<std::chrono::milliseconds>(next_check - now).count());
        // poll takes an int: long limits are waited out a day at a time.
        wait_for = std::clamp<long long>(wait_for, 0, 86'400'000);
        const int ready = ::poll(fds.data(), count, static_cast<int>(wait_for));
        if (ready < 0 && errno != EINTR) break;

        for (nfds_t i = 0; i < count && ready > 0; ++i) {
            if (fds[i].revents == 0) continue;
            if (os.out && fds[i].fd == os.out.get()) {
                if (!drain(os.out.get(), outcome.out, os.options.stdout_cap, outcome.out_truncated,
                           os.options.on_stdout))
                    os.out.reset();
            } else if (os.err && fds[i].fd == os.err.get()) {
                if (!drain(os.err.get(), outcome.err, os.options.stderr_cap, outcome.err_truncated)) os.err.reset();
            } else if (os.pidfd && fds[i].fd == os.pidfd.get()) {
                child_ended();
            }
        }
        if (!status && !os.pidfd) child_ended();
    }
    os.out.reset();
    os.err.reset();
    close_stdin();
    if (status && !outcome.timed_out) outcome.exit_code = exit_code_of_status(*status);
    outcome.out = utf8_lossy(outcome.out);
    outcome.err = utf8_lossy(outcome.err);
    return outcome;
}

Result<void> start_child_keeper(std::chrono::milliseconds grace) {
    if (keeper_socket.load() >= 0) return {};
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return fail(os_error_text(errno));
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        const int e = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        return fail(os_error_text(e));
    }
    if (keeper == 0) {
        ::close(ends[0]);
        keeper_main(ends[1], static_cast<long>(grace.count()));
    }
    ::close(ends[1]);
    keeper_socket.store(ends[0], std::memory_order_release);
    return {};
}

void kill_process_group(ProcessId pid) {
    if (pid > 0) ::kill(-pid, SIGKILL);
}

void interrupt_process_group(ProcessId pid) {
    if (pid > 0) ::kill(-pid, SIGINT);
}

int exit_code_of_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

std::optional<std::filesystem::path> find_on_search_path(std::string_view search_path, std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (;;) {
        const auto colon = search_path.find(':');
        std::string_view dir = search_path.substr(0, colon);
        std::filesystem::path candidate =
            std::filesystem::path(dir.empty() ? "." : std::string(dir)) / std::string(name);
        if (is_executable_file(candidate)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        search_path.remove_prefix(colon + 1);
    }
}

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string_view::npos) {
        std::filesystem::path path{std::string(name)};
        if (is_executable_file(path)) return path;
        return std::nullopt;
    }
    const char* path_env = std::getenv("PATH");
    return find_on_search_path(path_env ? std::string_view(path_env) : kDefaultSearchPath, name);
}

Result<void> spawn_detached(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
    const auto program = VENNO_TRY(resolve_program(argv));
    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (close-on-exec) and the read sees end of file.
    auto report = VENNO_TRY(make_pipe());
    auto args = c_argv(argv);
    const pid_t middle = ::fork();
    if (middle < 0) return fail(os_error_text(errno));
    if (middle == 0) {
        // Only async-signal-safe calls from here on.
        ::setsid();
        const pid_t child = ::fork();
        if (child != 0) ::_exit(child < 0 ? 1 : 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP}) ::signal(sig, SIG_DFL);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        int e = 0;
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
            e = errno;
        } else {
            ::execve(program.c_str(), args.data(), environ);
            e = errno;
        }
        [[maybe_unused]] auto written = ::write(report.write.get(), &e, sizeof e);
        ::_exit(127);
    }
    report.write.reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    int e = 0;
    ssize_t n;
    while ((n = ::read(report.read.get(), &e, sizeof e)) < 0 && errno == EINTR) {}
    if (n == static_cast<ssize_t>(sizeof e)) return fail(os_error_text(e));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(os_error_text(EAGAIN));
    return {};
}

}  // namespace venno
