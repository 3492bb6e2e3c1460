/*
 * Exercises TerminalService through its direct run, kill and folder methods and through the JSON
 * commands it hands out, on a real /bin/sh. Most tests first pin the working folder with go_to,
 * because runs start there and results report it as cwd. The checks cover which lines are held for
 * confirmation, which cd lines the service resolves itself and which go to the shell, how shell
 * names become argv, how the time limit and kills end the whole process group, and how captured
 * output is capped and decoded.
 */
#include "modules/productivity/terminal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "kernel/files.h"
#include "support/call.h"
#include "support/scoped_env.h"
#include "support/scratch.h"

namespace venno {
namespace {

using namespace std::chrono_literals;
using testing::call_command;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_file;

// Expected folders are compared in resolved form, because the service reports cwd that way;
// canonical throws if the path does not exist.
std::string real(const std::filesystem::path& p) { return std::filesystem::canonical(p).string(); }

// Moves the service's working folder somewhere known.
void go_to(TerminalService& terminal, const std::filesystem::path& folder) {
    // A cd line is applied by the service itself rather than a shell, so the new folder is kept
    // for the runs that follow.
    auto r = terminal.run("cmd", "cd " + real(folder), false);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->cwd, real(folder));
}

TEST(TerminalConfirmation, DestructiveLinesWaitForTheUser) {
    // The table shows that a risky word counts anywhere in the line: inside an option (format) or
    // a folder name (rmdir-test), and after sudo, ';' or '('. chmod and chown count only with a
    // recursive flag; rmx after a pipe and firmware are not held.
    const std::pair<const char*, bool> cases[] = {
        {"Remove-Item .\\x", true},
        {"Get-ChildItem -Force", false},
        {"Clear-RecycleBin -Force", true},
        {"FORMAT C:", true},
        {"Get-Date -format yyyy", true},
        {"cd rmdir-test", true},
        {"rm x", true},
        {"sudo rm -rf x", true},
        {"echo firmware", false},
        {"chmod 644 x", false},
        {"chmod -R 644 x", true},
        {"chown --recursive me x", true},
        {"dd if=/dev/zero of=x", true},
        {"mkfs.ext4 /dev/sdz", true},
        {"a;kill 1", true},
        {"(reboot)", true},
        {"ls -l | grep rmx", false},
        {"echo hola", false},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(needs_confirmation(line), expected) << line;
}

TEST(TerminalConfirmation, NothingRunsUntilConfirmed) {
    TerminalService terminal;
    const auto commands = terminal.commands();
    ScratchDir dir;
    go_to(terminal, dir.path());
    write_file(dir / "x", "keep");
    // The blanks around the line do not hide rm. With confirmed false the call returns at once,
    // with no output, a null code and needsConfirm true, and the file is untouched.
    auto held =
        call_command(commands, "terminal_run", {{"shell", "cmd"}, {"command", "  rm x "}, {"confirmed", false}});
    ASSERT_TRUE(held.ok) << held.error;
    EXPECT_EQ(
        held.value,
        (json{{"stdout", ""}, {"stderr", ""}, {"code", nullptr}, {"cwd", real(dir.path())}, {"needsConfirm", true}}));
    EXPECT_TRUE(std::filesystem::exists(dir / "x"));

    auto ran = call_command(commands, "terminal_run", {{"shell", "cmd"}, {"command", "rm x"}, {"confirmed", true}});
    ASSERT_TRUE(ran.ok) << ran.error;
    EXPECT_EQ(ran.value["code"], 0);
    EXPECT_EQ(ran.value["needsConfirm"], false);
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

TEST(TerminalFolders, ChangesAreDoneHereAndKept) {
    TerminalService terminal;
    ScratchDir home, work;
    ScopedEnv env("HOME", home.path().string());
    std::filesystem::create_directories(work / "a" / "x");
    std::filesystem::create_directories(work / "My Folder");
    write_file(work / "a" / "file.txt", "");
    const auto a = work / "a";

    struct Case {
        std::string line;
        std::string cwd;    // expected folder afterwards
        std::string error;  // or the error
    };
    // go_to resets the folder to a before each row. A failed change returns its error and leaves
    // the folder at a. Quotes do not keep "My Folder" whole, and -Path is taken as the folder
    // name. A bare cd and cd ~ go to the HOME set above.
    const Case cases[] = {
        {"cd", real(home.path()), ""},
        {"cd ~", real(home.path()), ""},
        {"cd ..", real(work.path()), ""},
        {"cd..", real(work.path()), ""},
        {"cd..\\x", real(work.path()), ""},  // "cd.." leads to the parent whatever follows
        {"cd ../a/x", real(a / "x"), ""},
        {"CD " + real(a / "x"), real(a / "x"), ""},
        {"cd \"My Folder\"", real(a), "No existe la carpeta: My"},
        {"cd file.txt", real(a), "No existe la carpeta: file.txt"},
        {"cd nowhere", real(a), "No existe la carpeta: nowhere"},
        {"Set-Location -Path /", real(a), "No existe la carpeta: -Path"},
        {"Set-Location x", real(a / "x"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        go_to(terminal, a);
        auto r = terminal.run("powershell", c.line, false);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(r->code, 0);
            EXPECT_EQ(r->cwd, c.cwd);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.error);
        }
        EXPECT_EQ(terminal.folder(), c.cwd);
    }
}

TEST(TerminalFolders, LinesThatOnlyLookLikeAChangeGoToTheShell) {
    TerminalService terminal;
    ScratchDir dir;
    go_to(terminal, dir.path());
    // Only cd followed by a blank, or cd.., counts as a change, so sh runs cdx as written.
    auto cdx = terminal.run("cmd", "cdx", false);
    ASSERT_TRUE(cdx) << cdx.error();
    EXPECT_EQ(cdx->code, 127);  // sh: not found
    // A tab after cd also sends the line to sh. Its cd moves only that shell, so pwd prints /
    // while the service stays in dir.
    auto tab = terminal.run("cmd", "cd\t/ && pwd", false);
    ASSERT_TRUE(tab) << tab.error();
    EXPECT_EQ(tab->out, "/\n");
    EXPECT_EQ(terminal.folder(), real(dir.path()));  // the shell's cd is its own
    auto blank = terminal.run("cmd", " \t ", false);
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), "Comando vacío");
}

TEST(TerminalShells, CmdIsShAndEveryOtherNameIsPwshOrBash) {
    TerminalService terminal;
    // Only the exact lower-case name cmd maps to /bin/sh. Any other name, CMD included, goes to
    // pwsh when the third argument is true and to bash when it is false.
    EXPECT_EQ(shell_command("cmd", "x", true), (std::vector<std::string>{"/bin/sh", "-c", "x"}));
    EXPECT_EQ(shell_command("CMD", "x", true),
              (std::vector<std::string>{"pwsh", "-NoProfile", "-NonInteractive", "-Command", "x"}));
    EXPECT_EQ(shell_command("powershell", "x", false), (std::vector<std::string>{"bash", "-c", "x"}));

    // A fake pwsh first on PATH receives the line as one argument.
    ScratchDir bin, work;
    // The fake pwsh writes each argument on its own line to argv in its working folder (work,
    // after go_to) and prints fake.
    write_file(bin / "pwsh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$PWD/argv\"\necho fake\n");
    ::chmod((bin / "pwsh").c_str(), 0755);
    go_to(terminal, work.path());
    {
        ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
        // The ';' and $x reach pwsh untouched, inside the single -Command argument.
        auto r = terminal.run("CMD", "Get-Date; echo $x", false);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->out, "fake\n");
        EXPECT_EQ(read_file(work / "argv"), "-NoProfile\n-NonInteractive\n-Command\nGet-Date; echo $x\n");
    }
    // Without pwsh, bash; without bash either, the system's text.
    auto with_bash = terminal.run("powershell", "echo $BASH_VERSION | cut -c1", false);
    ASSERT_TRUE(with_bash) << with_bash.error();
    EXPECT_NE(with_bash->out, "\n");
    // PATH now names a missing folder, so no shell is found and run fails with the ENOENT text
    // instead of returning an exit code.
    ScopedEnv nothing("PATH", (work / "empty").string());
    auto missing = terminal.run("powershell", "echo x", false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), os_error_text(ENOENT));
}

TEST(TerminalJobs, TheLimitStopsTheGroupAndSaysSo) {
    TerminalService terminal;
    ScratchDir dir;
    go_to(terminal, dir.path());
    // Long enough for the shell to start and write on a loaded machine; the
    // shell itself waits too, so the limit, not the pipes' grace, ends it.
    auto r = terminal.run("cmd", "echo before; sleep 300 & sleep 300", false, 5s);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->code.has_value());
    EXPECT_EQ(r->out, "before\n");
    EXPECT_EQ(r->err, "\n[Detenido: más de 120 s o cancelado]");
    EXPECT_EQ(to_json(*r)["code"], nullptr);
}

TEST(TerminalJobs, KillEndsTheShellWithItsChildren) {
    TerminalService terminal;
    const auto commands = terminal.commands();
    ScratchDir dir;
    go_to(terminal, dir.path());
    terminal.kill();  // nothing running: nothing happens
    // run blocks until the shell ends, so it runs on another thread. The shell writes its pid to
    // started, which tells the test it is up.
    auto running = std::async(std::launch::async, [&terminal] {
        return terminal.run("cmd", "echo $$ > started; sleep 30 & sleep 30", false);
    });
    // Waits for the shell to be there; the bound only stops a broken run.
    for (int i = 0; i < 6000 && read_file(dir / "started").empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(read_file(dir / "started").empty());
    EXPECT_TRUE(call_command(commands, "terminal_kill").ok);
    auto r = running.get();
    ASSERT_TRUE(r) << r.error();
    // 137 is 128 plus signal 9. The shell died from SIGKILL, and the background sleep did not keep
    // run waiting.
    EXPECT_EQ(r->code, 137);
    EXPECT_EQ(r->err, "");  // a kill is no time-out: no notice
    terminal.kill();        // the slot is empty again
}

// The way out ends every command running, not only the newest.
TEST(TerminalJobs, KillAllEndsEveryRunningShell) {
    TerminalService terminal;
    ScratchDir dir;
    go_to(terminal, dir.path());
    terminal.kill_all();  // nothing running: nothing happens
    std::vector<std::future<Result<TerminalResult>>> running;
    for (std::string name : {"first", "second"})
        running.push_back(std::async(std::launch::async, [&terminal, name] {
            return terminal.run("cmd", "echo $$ > " + name + "; sleep 300 & sleep 300", false);
        }));
    // Waits for both shells to be there; the bound only stops a broken run.
    const auto started = [&] { return !read_file(dir / "first").empty() && !read_file(dir / "second").empty(); };
    for (int i = 0; i < 6000 && !started(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(started());
    // A single call ends both shells, and each reports 137.
    terminal.kill_all();
    for (auto& run : running) {
        auto r = run.get();
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->code, 137);
    }
}

TEST(TerminalJobs, OutputIsCappedAndDecoded) {
    TerminalService terminal;
    const auto commands = terminal.commands();
    ScratchDir dir;
    go_to(terminal, dir.path());
    // The run writes 3,000,000 bytes of 'a' to stdout against a 2,000,000-byte cap, sends a lone
    // 0xFF byte (invalid UTF-8) to stderr, and exits with status 3.
    auto r = call_command(commands, "terminal_run",
                          {{"shell", "cmd"},
                           {"command", "head -c 3000000 /dev/zero | tr '\\0' a; printf '\\377' >&2; exit 3"},
                           {"confirmed", false}},
                          120s);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["stdout"].get<std::string>().size(), 2'000'000u);
    // The invalid byte comes back as U+FFFD, the Unicode replacement character, in UTF-8.
    EXPECT_EQ(r.value["stderr"], "\xEF\xBF\xBD");
    EXPECT_EQ(r.value["code"], 3);
    EXPECT_EQ(call_command(commands, "terminal_cwd").value, real(dir.path()));
}

}  // namespace
}  // namespace venno
