// Children end with the island however it ends: a stand-in island starts the
// keeper and its children and is then killed outright (SIGKILL, no handler of
// its own can run); its children must end all the same, those that ask for it
// after finishing up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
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

// How long the test waits for anything: a stand-in or child that never
// reports or never ends fails the test, not the run.
constexpr int kWaitMs = 120'000;

struct Island {
    pid_t pid = -1;
    std::vector<pid_t> children;
};

// The first `count` lines written to `fd`, waiting for them; fewer when the
// writers stop or nothing comes for kWaitMs.
std::vector<std::string> read_lines(int fd, std::size_t count) {
    std::string text;
    char buffer[256];
    pollfd p{fd, POLLIN, 0};
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < count && ::poll(&p, 1, kWaitMs) > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

// Starts the stand-in with one child per line, its keeper given `grace_ms`
// (else the program's own), and reads the children's ids.
Island start_island(const std::vector<std::string>& lines, std::optional<int> grace_ms = std::nullopt) {
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    std::vector<std::string> args{stand_in().string()};
    if (grace_ms) args.push_back("--grace-ms=" + std::to_string(*grace_ms));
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

// Each child that handles SIGTERM says so here once its handler is set: a
// signal that came before would end it the default way.
class HandlersSet {
public:
    explicit HandlersSet(const ScratchDir& dir) : path_(dir / "ready") {
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
        // Held open for both ends, so a child's write never waits for a reader.
        fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
    }
    ~HandlersSet() { ::close(fd_); }
    HandlersSet(const HandlersSet&) = delete;
    HandlersSet& operator=(const HandlersSet&) = delete;

    // What a child's shell runs once its handler is set.
    std::string say() const { return "echo > \"" + path_.string() + "\"; "; }
    bool await(std::size_t count) const { return read_lines(fd_, count).size() == count; }

private:
    fs::path path_;
    int fd_ = -1;
};

// Kills the stand-in outright, so no handler of its own can run, and checks
// that every child of it ends all the same.
void kill_island(const Island& island) {
    for (pid_t child : island.children) ASSERT_FALSE(ends_within(child, 0)) << child;
    ASSERT_EQ(::kill(island.pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(island.pid, &status, 0), island.pid);
    for (pid_t child : island.children)
        EXPECT_TRUE(ends_within(child, kWaitMs)) << "child " << child << " outlived the island";
}

TEST(ChildKeeper, ChildrenOfAKilledIslandAreEnded) {
    // A child that goes quietly and one that refuses SIGTERM, which the
    // keeper kills once its own grace is over.
    ScratchDir dir;
    HandlersSet handlers(dir);
    Island island = start_island({
        "exec sleep 600",
        "trap '' TERM; " + handlers.say() + "while :; do sleep 1; done",
    });
    ASSERT_EQ(island.children.size(), 2u);
    ASSERT_TRUE(handlers.await(1)) << "the child never set its handler";
    kill_island(island);
}

TEST(ChildKeeper, AChildAskedToFinishFinishesFirst) {
    // A child that uses the polite request to finish its file first (as
    // FFmpeg does); the file is open before the request comes, so finishing
    // it is one write. A loaded machine may not run the child for seconds,
    // so the keeper's grace here is as long as the test waits for anything;
    // the keeper still ends as soon as every group is gone.
    ScratchDir dir;
    HandlersSet handlers(dir);
    const auto finished = dir / "finished";
    Island island = start_island(
        {
            "exec sleep 600",
            "exec 3>\"" + finished.string() + "\"; trap 'echo done >&3; exit 0' TERM; " + handlers.say() +
                "sleep 600 & wait",
        },
        kWaitMs);
    ASSERT_EQ(island.children.size(), 2u);
    ASSERT_TRUE(handlers.await(1)) << "the child never set its handler";
    kill_island(island);
    EXPECT_EQ(read_file(finished), "done\n");
}

}  // namespace
}  // namespace venno
