// Children end with the island however it ends: a stand-in island starts the
// keeper and its children and is then killed outright (SIGKILL, no handler of
// its own can run); its children must end all the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/process.h"
#include "support/process_end.h"
#include "support/scratch.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using testing::ends_within;
using testing::read_file;
using testing::ScratchDir;

fs::path stand_in() { return fs::path(std::getenv("VENNO_BINARY_DIR")) / "tests" / "child_keeper_island"; }

struct Island {
    pid_t pid = -1;
    std::vector<pid_t> children;
};

// The first `count` lines written to `fd`, waiting for them; fewer when the
// writers stop or nothing comes for two minutes (a stand-in or child that
// never reports fails the test, not the run).
std::vector<std::string> read_lines(int fd, std::size_t count) {
    std::string text;
    char buffer[256];
    pollfd p{fd, POLLIN, 0};
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < count && ::poll(&p, 1, 120'000) > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

// Starts the stand-in with one child per line and reads the children's ids.
Island start_island(const std::vector<std::string>& lines) {
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    std::vector<std::string> args{stand_in().string()};
    args.insert(args.end(), lines.begin(), lines.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Island island;
    island.pid = ::fork();
    if (island.pid == 0) {
        ::dup2(out[1], 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    for (const auto& line : read_lines(out[0], lines.size()))
        island.children.push_back(static_cast<pid_t>(std::stol(line)));
    ::close(out[0]);
    return island;
}

TEST(ChildKeeper, ChildrenOfAKilledIslandAreEnded) {
    ScratchDir dir;
    const auto finished = dir / "finished";
    // Each child that handles SIGTERM says so here once its handler is set:
    // a signal that came before would end it the default way.
    const auto ready = dir / "ready";
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    // Held open for both ends, so a child's write never waits for a reader.
    const int ready_fd = ::open(ready.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(ready_fd, 0);
    const std::string say_ready = "echo > \"" + ready.string() + "\"; ";
    // A child that goes quietly, one that refuses SIGTERM, and one that uses
    // the polite request to finish its file first (as FFmpeg does). The file
    // is open before the request comes, so finishing it is one write.
    Island island = start_island({
        "exec sleep 600",
        "trap '' TERM; " + say_ready + "while :; do sleep 1; done",
        "exec 3>\"" + finished.string() + "\"; trap 'echo done >&3; exit 0' TERM; " + say_ready + "sleep 600 & wait",
    });
    ASSERT_EQ(island.children.size(), 3u);
    EXPECT_EQ(read_lines(ready_fd, 2).size(), 2u) << "a child never set its handler";
    ::close(ready_fd);
    for (pid_t child : island.children) ASSERT_FALSE(ends_within(child, 0)) << child;

    ASSERT_EQ(::kill(island.pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(island.pid, &status, 0), island.pid);
    for (pid_t child : island.children)
        EXPECT_TRUE(ends_within(child, 120'000)) << "child " << child << " outlived the island";
    EXPECT_EQ(read_file(finished), "done\n");
}

}  // namespace
}  // namespace venno
