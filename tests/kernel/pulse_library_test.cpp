// The sound server's client functions, opened at their first call. The same
// cases run here, where the library opens, and again in a child of this
// program that cannot open it: what the sound code relies on holds both ways.
// The loop waits as long as asked and wakes when told (the watchers sleep in
// it and are stopped through it), and a recording is refused when no server
// is there, so without the library the island goes on as without a server.
#include <poll.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "kernel/process.h"
#include "support/scoped_env.h"
#include "support/scratch.h"

namespace venno {
namespace {

// Set in the child that runs without the library.
constexpr const char* kHidden = "VENNO_TEST_PULSE_HIDDEN";

bool library_hidden() { return std::getenv(kHidden) != nullptr; }

bool library_mapped() { return testing::read_file("/proc/self/maps").find("/libpulse") != std::string::npos; }

// What the loop hands its poll function.
struct Polled {
    int calls = 0;
    unsigned long descriptors = 0;
    int timeout_ms = 0;
};

int record_poll(pollfd* fds, unsigned long count, int timeout_ms, void* data) {
    auto* seen = static_cast<Polled*>(data);
    ++seen->calls;
    seen->descriptors = count;
    seen->timeout_ms = timeout_ms;
    return ::poll(fds, count, timeout_ms);
}

TEST(PulseClient, TheLoopWaitsAsAskedAndWakesWhenTold) {
    pa_mainloop* loop = pa_mainloop_new();
    ASSERT_NE(loop, nullptr);
    EXPECT_NE(pa_mainloop_get_api(loop), nullptr);
    Polled seen;
    pa_mainloop_set_poll_func(loop, record_poll, &seen);

    // Nothing to do: the wait runs out, its length rounded up to milliseconds.
    ASSERT_GE(pa_mainloop_prepare(loop, 2500), 0);
    EXPECT_EQ(pa_mainloop_poll(loop), 0);
    EXPECT_GE(pa_mainloop_dispatch(loop), 0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.descriptors, 1u);  // the loop's own wake-up
    EXPECT_EQ(seen.timeout_ms, 3);

    // A wake-up after the wait was prepared ends it.
    ASSERT_GE(pa_mainloop_prepare(loop, -1), 0);
    pa_mainloop_wakeup(loop);
    EXPECT_EQ(pa_mainloop_poll(loop), 1);
    EXPECT_EQ(seen.timeout_ms, -1);
    EXPECT_GE(pa_mainloop_dispatch(loop), 0);

    // So does one from another thread, while or before it waits.
    ASSERT_GE(pa_mainloop_prepare(loop, -1), 0);
    std::thread waker([loop] { pa_mainloop_wakeup(loop); });
    EXPECT_EQ(pa_mainloop_poll(loop), 1);
    waker.join();
    EXPECT_GE(pa_mainloop_dispatch(loop), 0);

    // The wake-up was taken: a wait that may not block finds nothing.
    EXPECT_GE(pa_mainloop_iterate(loop, 0, nullptr), 0);
    EXPECT_EQ(seen.timeout_ms, 0);
    EXPECT_EQ(seen.calls, 4);

    pa_mainloop_free(loop);
    EXPECT_EQ(library_mapped(), !library_hidden());
}

TEST(PulseClient, ARecordingIsRefusedWhenNoServerIsThere) {
    testing::ScratchDir dir;
    testing::ScopedEnv server("PULSE_SERVER", "unix:" + (dir / "native").string());
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
    int error = 0;
    pa_simple* mic =
        pa_simple_new(nullptr, "venno-test", PA_STREAM_RECORD, nullptr, "test", &spec, nullptr, nullptr, &error);
    EXPECT_EQ(mic, nullptr);
    if (mic != nullptr) pa_simple_free(mic);
    EXPECT_EQ(error, PA_ERR_CONNECTIONREFUSED);
    EXPECT_STREQ(pa_strerror(error), "Connection refused");
    EXPECT_EQ(library_mapped(), !library_hidden());
}

// The cases above in a child whose loader finds an unreadable file under the
// library's name first, as when the library is not installed.
TEST(PulseClient, WithoutTheLibraryTheSameHolds) {
    if (library_hidden()) GTEST_SKIP() << "the child itself";
    testing::ScratchDir dir;
    testing::write_file(dir / "libpulse.so.0", "");
    testing::ScopedEnv hide("LD_LIBRARY_PATH", dir.path().string());
    testing::ScopedEnv hidden(kHidden, "1");
    auto self = std::filesystem::read_symlink("/proc/self/exe");
    auto child = run_process({.argv = {self.string(), "--gtest_filter=PulseClient.*"}});
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->exit_code, 0) << child->out << child->err;
    for (const char* passed : {"[       OK ] PulseClient.TheLoopWaitsAsAskedAndWakesWhenTold",
                               "[       OK ] PulseClient.ARecordingIsRefusedWhenNoServerIsThere"})
        EXPECT_NE(child->out.find(passed), std::string::npos) << child->out;
    EXPECT_NE(child->err.find("sin sonido"), std::string::npos) << child->err;
}

}  // namespace
}  // namespace venno
