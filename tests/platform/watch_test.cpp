// A background watcher runs under its own name and ends with its owner.
#include "platform/watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "kernel/guarded.h"
#include "kernel/threads.h"

namespace venno {
namespace {

// What the loop saw; a loop is a plain function, so it reports here.
Guarded<std::string> g_seen_name;
std::atomic<bool> g_returned{false};

void waiting_loop(WatchControl& control) {
    g_seen_name.set(std::string(current_thread_name()));
    control.mark_ready();
    while (control.sleep_for(std::chrono::hours(1))) {}
    g_returned = true;
}

TEST(BackgroundWatch, RunsUnderItsNameAndEndsWhenDestroyed) {
    g_returned = false;
    {
        BackgroundWatch watch(waiting_loop, "venno-test-watcher");
        ASSERT_TRUE(watch.wait_ready());
        EXPECT_EQ(g_seen_name.snapshot(), "venno-test-watcher");
        EXPECT_FALSE(g_returned);
    }
    // Destruction stopped the hour-long wait and joined the thread.
    EXPECT_TRUE(g_returned);
}

}  // namespace
}  // namespace venno
