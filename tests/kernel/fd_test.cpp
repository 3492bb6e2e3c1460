#include "kernel/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace venno {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

bool is_closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Both ends of a fresh pipe, each owned by the caller.
std::pair<int, int> raw_pipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    return {fds[0], fds[1]};
}

TEST(Fd, EmptyUntilGivenOneAndClosesItOnLeavingScope) {
    const auto [r, w] = raw_pipe();
    Fd empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), -1);
    {
        Fd owner(r);
        EXPECT_TRUE(owner);
        EXPECT_EQ(owner.get(), r);
        EXPECT_TRUE(is_open(r));
    }
    EXPECT_TRUE(is_closed(r));
    ::close(w);
}

TEST(Fd, MovingPassesOwnershipAndTheTargetClosesWhatItHeld) {
    const auto [r, w] = raw_pipe();
    Fd first(r);
    Fd second(std::move(first));
    EXPECT_FALSE(first);  // the source is left empty
    EXPECT_EQ(second.get(), r);

    Fd third(w);
    third = std::move(second);  // w is closed, r moves in
    EXPECT_TRUE(is_closed(w));
    EXPECT_FALSE(second);
    EXPECT_EQ(third.get(), r);
    EXPECT_TRUE(is_open(r));

    third = std::move(third);  // a move onto itself keeps the descriptor
    EXPECT_TRUE(is_open(r));
    third.reset();
    EXPECT_TRUE(is_closed(r));
}

TEST(Fd, ReleaseHandsTheDescriptorBackOpen) {
    const auto [r, w] = raw_pipe();
    int taken = -1;
    {
        Fd owner(r);
        taken = owner.release();
        EXPECT_FALSE(owner);
    }
    EXPECT_EQ(taken, r);
    EXPECT_TRUE(is_open(r));
    ::close(r);
    ::close(w);
}

TEST(Fd, ResetClosesTheOldDescriptorAndKeepsTheNew) {
    const auto [r, w] = raw_pipe();
    Fd owner(r);
    owner.reset(w);
    EXPECT_TRUE(is_closed(r));
    EXPECT_TRUE(is_open(w));
    owner.reset(w);  // the same descriptor again: still held, still open
    EXPECT_TRUE(is_open(w));
    owner.reset();
    EXPECT_FALSE(owner);
    EXPECT_TRUE(is_closed(w));
}

// The kernel hands a freed number to the next open: an owner that closed
// twice would take a descriptor that is no longer its own.
TEST(Fd, ClosesOnceSoAReusedNumberSurvivesEveryOwner) {
    const auto [r, w] = raw_pipe();
    ::close(w);
    {
        Fd first(r);
        Fd second(std::move(first));
        EXPECT_EQ(second.close(), 0);
        EXPECT_FALSE(second);
        const int reused = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(reused, r) << "the lowest free number should be handed out again";
        Fd keeper(reused);
        // first, second and then keeper leave scope; only keeper closes.
        first.reset();
        second.reset();
        EXPECT_TRUE(is_open(reused));
    }
    EXPECT_TRUE(is_closed(r));
}

TEST(Fd, CloseReportsTheSystemError) {
    const auto [r, w] = raw_pipe();
    ::close(w);
    Fd stale(r);
    ::close(r);  // closed behind the owner's back
    EXPECT_EQ(stale.close(), EBADF);
    EXPECT_FALSE(stale);
    EXPECT_EQ(Fd().close(), 0);  // nothing held, nothing to report
}

}  // namespace
}  // namespace venno
