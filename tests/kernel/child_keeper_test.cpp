// Children end with the island however it ends: a stand-in island starts the
// keeper and its children and is then killed outright (SIGKILL, no handler of
// its own can run); its children must end all the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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
    std::string text;
    char buffer[256];
    // Bounded: a stand-in that never reports fails the test, not the run.
    pollfd p{out[0], POLLIN, 0};
    while (std::count(text.begin(), text.end(), '\n') < static_cast<long>(lines.size()) && ::poll(&p, 1, 120'000) > 0) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        island.children.push_back(static_cast<pid_t>(std::stol(text.substr(at, nl - at))));
    return island;
}

TEST(ChildKeeper, ChildrenOfAKilledIslandAreEnded) {
    ScratchDir dir;
    const auto finished = dir / "finished";
    // A child that goes quietly, one that refuses SIGTERM, and one that uses
    // the polite request to finish its file first (as FFmpeg does).
    Island island = start_island({
        "exec sleep 600",
        "trap '' TERM; while :; do sleep 1; done",
        "trap 'echo done > \"" + finished.string() + "\"; exit 0' TERM; sleep 600 & wait",
    });
    ASSERT_EQ(island.children.size(), 3u);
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
