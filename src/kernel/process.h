#pragma once
// Child processes: one runner for every program the island starts, so caps,
// time limits and group kills behave the same everywhere.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/result.h"

namespace venno {

using ProcessId = int;

// A limit for children that run as long as the user wants (a recording).
inline constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::hours(24 * 365 * 50);

struct ProcessOptions {
    // argv[0] names the program: a path, or a bare name looked up on PATH.
    std::vector<std::string> argv;
    // Empty: the island's own working folder.
    std::filesystem::path cwd;
    std::size_t stdout_cap = 2'000'000;
    std::size_t stderr_cap = 500'000;
    // From the start; on expiry the whole process group is killed.
    std::chrono::milliseconds limit{120'000};
    // How long the pipes may stay open once the child has ended or been
    // killed: a grandchild that escaped the group may hold them.
    std::chrono::milliseconds grace{2'000};
    // A pipe for the child's stdin instead of /dev/null (write_stdin).
    bool stdin_pipe = false;
    // When set, stdout goes here piece by piece as it arrives, on the thread
    // in wait(), instead of into ProcessOutcome::out.
    std::function<void(std::string_view)> on_stdout;
    // When set instead, stdout goes here line by line as lines complete,
    // without "\n" or "\r\n"; false from it leaves the rest only drained. A
    // line longer than stdout_cap is dropped, and so is an unended last line.
    std::function<bool(std::string_view)> on_stdout_line;
    // When set, asked every check_every while wait() runs; false ends the
    // child's process group (ProcessOutcome::stopped).
    std::function<bool()> keep_running;
    std::chrono::milliseconds check_every{100};
};

struct ProcessOutcome {
    // The exit status, or 128 + the signal; none when the limit ran out.
    std::optional<int> exit_code;
    bool timed_out = false;
    // keep_running asked for the end.
    bool stopped = false;
    // Decoded as UTF-8, invalid bytes replaced; at most the caps' bytes read.
    std::string out;
    std::string err;
    bool out_truncated = false;
    bool err_truncated = false;
};

// One started child in its own process group. wait() runs a single poll loop
// over both pipes and the child itself; no reader threads.
class ChildProcess {
public:
    // Fails with the system's text (os_error_text) when the program cannot
    // be started, e.g. it does not exist.
    static Result<std::unique_ptr<ChildProcess>> start(ProcessOptions options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    ProcessId pid() const;
    // Writes to the child's stdin (only with stdin_pipe). Safe to call from
    // another thread while wait() runs.
    Result<void> write_stdin(std::string_view bytes);
    void close_stdin();
    // Runs until the child has ended and its pipes are closed (or the grace
    // is over), or the limit has run out. `exited` is called once the child
    // has ended but before its id is released, so a caller that remembers the
    // id can forget it while no other process can have it yet.
    ProcessOutcome wait(const std::function<void()>& exited = {});

    struct Os;

private:
    explicit ChildProcess(std::unique_ptr<Os> os);
    std::unique_ptr<Os> os_;
};

// Starts, waits, and answers the outcome.
Result<ProcessOutcome> run_process(ProcessOptions options);

// SIGKILL to the process group led by pid (the group start() made).
void kill_process_group(ProcessId pid);
// SIGINT to that group: the polite request to finish up and end.
void interrupt_process_group(ProcessId pid);

// How long the keeper lets children finish up once the island is gone.
inline constexpr std::chrono::milliseconds kChildKeeperGrace{3'000};

// Children never outlive the island, even one killed outright: a keeper
// process, started once early in the program's life, holds the process group
// of every running child (start() tells it, a reap makes it forget) and, when
// the island is gone, asks each group to finish (SIGTERM, which lets FFmpeg
// close its file) and kills what is left after `grace` (it ends sooner when
// every group is gone). Without a keeper (tests that start none) children are
// ended only by their owners.
Result<void> start_child_keeper(std::chrono::milliseconds grace = kChildKeeperGrace);

// Starts a program the island does not wait for, in a session of its own with
// no terminal, stdin/stdout/stderr on /dev/null; it never becomes a zombie.
// Fails with the system's text when it cannot be started.
Result<void> spawn_detached(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {});

// The search path when PATH is not set.
inline constexpr std::string_view kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

// The first regular executable file called name in the folders of
// search_path (a PATH value; an empty entry is the working folder, as the
// shells read it).
std::optional<std::filesystem::path> find_on_search_path(std::string_view search_path, std::string_view name);

// The first regular executable file called name on PATH (a name holding "/"
// is checked as it stands). Searched each call: nothing is cached.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// Exit code of a wait status: the status itself, or 128 + the signal.
int exit_code_of_status(int status);

}  // namespace venno
