#include "kernel/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace venno {
namespace {

using namespace std::chrono_literals;

std::chrono::steady_clock::time_point in(std::chrono::milliseconds wait) {
    return std::chrono::steady_clock::now() + wait;
}

TEST(WorkPool, ClosingRefusesNewWorkAndWaitsForWhatRuns) {
    WorkPool pool(4, std::chrono::seconds(30));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    std::atomic<bool> finished = false;
    ASSERT_TRUE(pool.submit([&] {
        started.set_value();
        released.wait();
        finished = true;
    }));
    started.get_future().wait();

    // Still running: the drain gives up at its deadline and says so.
    EXPECT_FALSE(pool.close_and_drain(in(50ms)));
    EXPECT_FALSE(pool.submit([] {})) << "a closed pool takes no more work";

    release.set_value();
    EXPECT_TRUE(pool.close_and_drain(in(60s)));
    EXPECT_TRUE(finished);
}

TEST(WorkPool, QueuedWorkRunsBeforeTheDrainEnds) {
    WorkPool pool(2, std::chrono::seconds(30));
    std::atomic<int> done = 0;
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(pool.submit([&] {
            std::this_thread::sleep_for(1ms);
            ++done;
        }));
    EXPECT_TRUE(pool.close_and_drain(in(60s)));
    EXPECT_EQ(done, 40);
}

TEST(WorkPool, DestroyingItWaitsForItsThreads) {
    std::atomic<int> done = 0;
    {
        WorkPool pool(8, std::chrono::seconds(30));
        for (int i = 0; i < 16; ++i) ASSERT_TRUE(pool.submit([&] { ++done; }));
    }
    // Every piece ran, and no worker touches the pool after it is gone (the
    // address sanitizer reports a use after free otherwise).
    EXPECT_EQ(done, 16);
}

}  // namespace
}  // namespace venno
