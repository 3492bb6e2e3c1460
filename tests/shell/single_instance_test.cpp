/*
 * Tests the single-instance guard, which lets one process hold the claim and makes any later
 * process pass its arguments and working directory to the holder. The first test checks that a
 * hand-over encodes to a single text line that decodes back unchanged, and which lines decoding
 * refuses. The second forks a second claimant and checks that it loses and that the holder
 * receives its arguments on the GLib main loop.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/single_instance.h"

namespace venno {
namespace {

TEST(Handover, MessageRoundTrip) {
    // The last argument has a non-ASCII letter, quotes and a newline, so the one-line check below
    // only passes if encoding escapes them.
    Handover sent{{"venno-island", "--autostart", "ñ \"x\"\n"}, "/home/ana"};
    std::string line = encode_handover(sent);
    ASSERT_TRUE(line.ends_with("\n"));
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    auto got = decode_handover(line.substr(0, line.size() - 1));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->args, sent.args);
    EXPECT_EQ(got->cwd, sent.cwd);

    EXPECT_FALSE(decode_handover("nonsense"));
    EXPECT_FALSE(decode_handover("[1]"));
    EXPECT_FALSE(decode_handover(R"({"args": [1]})"));
    EXPECT_FALSE(decode_handover(std::string(kMaxHandoverBytes + 1, ' ')));
    // An empty object is accepted, so a hand-over without args or cwd still decodes.
    EXPECT_TRUE(decode_handover("{}"));
}

// The first holder keeps the guard; a second process hands over its
// arguments and ends; the holder hears them on its main loop.
TEST(SingleInstance, SecondClaimHandsOverAndEnds) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::optional<Handover> heard;
    ASSERT_TRUE(acquire_single_instance({"first"}, [&](Handover h) {
        heard = std::move(h);
        g_main_loop_quit(loop);
    }));

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ours = acquire_single_instance({"venno-island", "--autostart"}, [](Handover) {});
        // The child exits with 0 only when its claim is refused. _exit skips atexit handlers and
        // static destructors in the forked copy of the test process.
        _exit(ours ? 1 : 0);
    }
    // Ends with the hand-over; the bound only stops a broken run.
    const guint bound = g_timeout_add_seconds(
        60,
        [](gpointer l) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    // The bound removes itself when it fires, so it is removed here only when the hand-over ended
    // the loop.
    if (heard) g_source_remove(bound);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second claim must lose";
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->args, (std::vector<std::string>{"venno-island", "--autostart"}));
    EXPECT_FALSE(heard->cwd.empty());
    g_main_loop_unref(loop);
}

}  // namespace
}  // namespace venno
