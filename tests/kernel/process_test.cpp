#include "kernel/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "kernel/files.h"
#include "support/process_end.h"
#include "support/scratch.h"

namespace venno {
namespace {

using namespace std::chrono_literals;
using testing::ends_within;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

ProcessOptions shell(std::string line) {
    ProcessOptions o;
    o.argv = {"/bin/sh", "-c", std::move(line)};
    return o;
}

// Running, not merely ended and waiting to be reaped by its parent.
bool running(pid_t pid) {
    const auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// Any process of the group still running.
bool group_running(pid_t pgid) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
        if (::getpgid(pid) == pgid && running(pid)) return true;
    }
    return false;
}

// Waits (bounded) until no process of the group runs: a group killed a moment
// ago may still be going down.
bool group_ends_within(pid_t pgid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (group_running(pgid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Waits for a file a child writes; the child is the event, the bound only
// stops a broken run.
std::string await_file(const std::filesystem::path& path) {
    for (int i = 0; i < 6000; ++i) {
        auto text = read_file(path);
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

pid_t read_pid(const std::filesystem::path& path) { return static_cast<pid_t>(std::atol(await_file(path).c_str())); }

TEST(Process, OutputIsCappedPerPipeWhileBothAreDrained) {
    struct Case {
        const char* line;
        std::size_t out, err;
        bool out_cut, err_cut;
    };
    const Case cases[] = {
        {"head -c 3000000 /dev/zero | tr '\\0' a", 2'000'000, 0, true, false},
        {"head -c 600000 /dev/zero | tr '\\0' b >&2", 0, 500'000, false, true},
        // Both pipes full at once: a runner reading one after the other
        // would deadlock here.
        {"head -c 1000000 /dev/zero >&2 & head -c 1000000 /dev/zero; wait", 1'000'000, 500'000, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto outcome = run_process(shell(c.line));
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(outcome->exit_code, 0);
        EXPECT_EQ(outcome->out.size(), c.out);
        EXPECT_EQ(outcome->err.size(), c.err);
        EXPECT_EQ(outcome->out_truncated, c.out_cut);
        EXPECT_EQ(outcome->err_truncated, c.err_cut);
    }
}

TEST(Process, ExitCodesAndDecodedText) {
    struct Case {
        const char* line;
        int code;
        std::string out;
    };
    const Case cases[] = {
        {"exit 3", 3, ""},
        {"printf 'a\\377b'", 0,
         "a\xEF\xBF\xBD"
         "b"},  // invalid byte replaced
        {"kill -TERM $$", 128 + SIGTERM, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto outcome = run_process(shell(c.line));
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(outcome->exit_code, c.code);
        EXPECT_EQ(outcome->out, c.out);
        EXPECT_FALSE(outcome->timed_out);
    }
}

// Lines however the pipe cuts them: "\r\n" is one ending, an overlong line
// is dropped without losing the next, and after a refusal the rest is drained
// (the child is not stopped by it).
TEST(Process, StdoutLineByLine) {
    auto options = shell(
        "printf 'one\\r\\ntw'; sleep 0.05; printf 'o\\n%030d\\nthree\\n' 0; printf 'stop\\nafter\\n'; "
        "head -c 300000 /dev/zero | tr '\\0' 'x'; printf '\\nunended'");
    options.stdout_cap = 20;
    std::vector<std::string> lines;
    options.on_stdout_line = [&](std::string_view line) {
        lines.emplace_back(line);
        return line != "stop";
    };
    auto outcome = run_process(std::move(options));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->exit_code, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "stop"}));
    EXPECT_EQ(outcome->out, "");
}

TEST(Process, TheLimitEndsTheWholeGroup) {
    ScratchDir dir;
    auto o = shell("sleep 300 & echo $! > '" + (dir / "bg").string() + "'; echo started; wait");
    // Long enough for the shell to start its job even on a loaded machine.
    o.limit = 5s;
    auto child = ChildProcess::start(std::move(o));
    ASSERT_TRUE(child) << child.error();
    const pid_t group = (*child)->pid();
    auto outcome = (*child)->wait();
    EXPECT_TRUE(outcome.timed_out);
    EXPECT_FALSE(outcome.exit_code.has_value());
    const pid_t background = static_cast<pid_t>(std::atol(read_file(dir / "bg").c_str()));
    if (background > 0) {
        EXPECT_TRUE(ends_within(background, 60'000));
    }
    EXPECT_TRUE(group_ends_within(group, 60s));
}

TEST(Process, ABackgroundJobOfTheGroupCannotOutwaitTheLimit) {
    // The shell ends at once; its job keeps the pipes until the limit ends it.
    auto o = shell("sleep 300 &");
    o.limit = 1s;
    o.grace = 60s;
    auto child = ChildProcess::start(std::move(o));
    ASSERT_TRUE(child) << child.error();
    const pid_t group = (*child)->pid();
    auto outcome = (*child)->wait();
    EXPECT_TRUE(outcome.timed_out);
    EXPECT_FALSE(outcome.exit_code.has_value());
    EXPECT_TRUE(group_ends_within(group, 60s));
}

TEST(Process, AGroupKillAnswers137EvenWhenAnEscapedGrandchildHoldsThePipes) {
    ScratchDir dir;
    // One grandchild stays in the group, one leaves it with setsid; both
    // inherit stdout.
    auto child = ChildProcess::start(shell("sleep 30 & setsid sh -c 'echo $$ > \"" + (dir / "escaped").string() +
                                           "\"; exec sleep 300' & sleep 30; wait"));
    ASSERT_TRUE(child) << child.error();
    const pid_t escaped = read_pid(dir / "escaped");
    kill_process_group((*child)->pid());
    auto outcome = (*child)->wait();
    EXPECT_EQ(outcome.exit_code, 137);
    EXPECT_FALSE(outcome.timed_out);
    // The reply came after the grace, not when the escaped one ended.
    EXPECT_TRUE(running(escaped));
    ::kill(escaped, SIGKILL);
}

TEST(Process, ANormalEndDoesNotWaitForAnEscapedGrandchild) {
    ScratchDir dir;
    auto o = shell("setsid sh -c 'echo $$ > \"" + (dir / "escaped").string() + "\"; exec sleep 300' & echo done");
    o.grace = 200ms;
    auto child = ChildProcess::start(std::move(o));
    ASSERT_TRUE(child) << child.error();
    const pid_t escaped = read_pid(dir / "escaped");
    auto outcome = (*child)->wait();
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.out, "done\n");
    EXPECT_TRUE(running(escaped));
    ::kill(escaped, SIGKILL);
}

TEST(Process, TheExitedHookRunsWhileTheIdIsStillHeld) {
    auto child = ChildProcess::start(shell("exit 0"));
    ASSERT_TRUE(child) << child.error();
    const pid_t pid = (*child)->pid();
    bool held = false;
    auto outcome = (*child)->wait([&] {
        siginfo_t info{};
        held = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid == pid;
    });
    EXPECT_TRUE(held);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_FALSE(running(pid));  // reaped afterwards
}

TEST(Process, StdinWorkingFolderAndMissingPrograms) {
    ScratchDir dir;
    ProcessOptions cat;
    cat.argv = {"cat"};
    cat.stdin_pipe = true;
    auto child = ChildProcess::start(cat);
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE((*child)->write_stdin("hola"));
    (*child)->close_stdin();
    EXPECT_EQ((*child)->wait().out, "hola");

    // Without a pipe stdin is /dev/null: cat ends at once.
    cat.stdin_pipe = false;
    EXPECT_EQ(run_process(cat).value().out, "");

    auto pwd = shell("pwd");
    pwd.cwd = dir.path();
    EXPECT_EQ(run_process(pwd).value().out, std::filesystem::canonical(dir.path()).string() + "\n");

    for (const char* missing : {"venno-no-such-program", "/nonexistent/sh", ""}) {
        ProcessOptions o;
        o.argv = {missing};
        auto outcome = run_process(o);
        ASSERT_FALSE(outcome) << missing;
        EXPECT_EQ(outcome.error(), os_error_text(ENOENT));
    }
}

TEST(Process, FindOnPathTakesTheFirstExecutableFile) {
    ScratchDir dir;
    for (auto sub : {"a", "b", "c"}) std::filesystem::create_directory(dir / sub);
    write_file(dir / "a" / "tool", "not executable");
    std::filesystem::create_directory(dir / "b" / "tool");  // a folder of that name
    write_file(dir / "c" / "tool", "#!/bin/sh\n");
    ::chmod((dir / "c" / "tool").c_str(), 0755);

    const char* saved = std::getenv("PATH");
    const std::string old = saved ? saved : "";
    ::setenv("PATH", ((dir / "a").string() + ":" + (dir / "b").string() + ":" + (dir / "c").string()).c_str(), 1);
    EXPECT_EQ(find_on_path("tool"), dir / "c" / "tool");
    EXPECT_EQ(find_on_path("absent"), std::nullopt);
    EXPECT_EQ(find_on_path((dir / "a" / "tool").string()), std::nullopt);
    EXPECT_EQ(find_on_path((dir / "c" / "tool").string()), dir / "c" / "tool");
    ::setenv("PATH", old.c_str(), 1);
}

TEST(Process, ADetachedProgramRunsInItsOwnSessionAndLeavesNoZombie) {
    ScratchDir dir;
    auto started = spawn_detached({"/bin/sh", "-c", "cut -d' ' -f6 /proc/$$/stat > out"}, dir.path());
    ASSERT_TRUE(started) << started.error();
    const pid_t session = read_pid(dir / "out");
    ASSERT_GT(session, 0);
    EXPECT_NE(session, ::getsid(0));
    // It is not our child: nothing of ours is left to reap.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    auto missing = spawn_detached({"/nonexistent/program"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), os_error_text(ENOENT));
    auto bad_folder = spawn_detached({"/bin/true"}, dir / "absent");
    ASSERT_FALSE(bad_folder);
    EXPECT_EQ(bad_folder.error(), os_error_text(ENOENT));
}

}  // namespace
}  // namespace venno
