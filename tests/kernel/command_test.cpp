/*
 * Drives dispatch_command, and the call_command helper, against a small table of command bodies.
 * Sync bodies run on the calling thread and answer before dispatch returns; async bodies answer
 * later from another thread. Globals record which thread ran each body and how many bodies got
 * past their argument checks, and the fixture resets them before each test. Responder is checked
 * to pass on only its first answer and to send a failing reply for a call dropped unanswered.
 */
#include "kernel/command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "support/call.h"

namespace venno {
namespace {

// Incremented only after every argument has parsed, so tests of bad arguments expect it to stay at
// zero.
std::atomic<int> g_body_runs{0};
std::thread::id g_main_thread;
std::atomic<bool> g_sync_on_main{false};
std::atomic<bool> g_async_on_main{false};

Result<json> echo(const CommandCall& call) {
    // Recorded before any argument is read, so a call that fails on its arguments still reports
    // its thread.
    g_sync_on_main = std::this_thread::get_id() == g_main_thread;
    auto text = VENNO_TRY(call.args.text("text"));
    // Optional, so a call without it answers with times set to 1.
    auto times = VENNO_TRY(call.args.opt_uint("times"));
    ++g_body_runs;
    return json{{"text", text}, {"times", times.value_or(1)}};
}

Result<json> slow_echo(const CommandCall& call) {
    g_async_on_main = std::this_thread::get_id() == g_main_thread;
    auto text = VENNO_TRY(call.args.text("text"));
    ++g_body_runs;
    // Keeps each task busy long enough that the hundred concurrent calls overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return json(text);
}

Result<json> refuse(const CommandCall&) { return fail("Solo se permiten enlaces https"); }

// These two bytes can never appear in valid UTF-8, so the JSON writer refuses the value.
Result<json> bad_utf8(const CommandCall&) { return json(std::string("\xff\xfe")); }

Result<json> nothing(const CommandCall&) { return json(nullptr); }

// refuse appears in both modes so that failure handling is compared across sync and async
// dispatch.
const CommandEntry kTable[] = {
    {"echo", CommandMode::Sync, echo},         {"slow_echo", CommandMode::Async, slow_echo},
    {"refuse", CommandMode::Sync, refuse},     {"refuse_async", CommandMode::Async, refuse},
    {"bad_utf8", CommandMode::Sync, bad_utf8}, {"nothing", CommandMode::Sync, nothing},
};

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        g_body_runs = 0;
        g_main_thread = std::this_thread::get_id();
    }
};

TEST_F(Dispatch, NamesMatchExactly) {
    // Every name differs from "echo" only by case, by whitespace, by a cut or added character, or
    // by being empty, and each must miss.
    for (const char* name : {"ECHO", "echo ", " echo", "ech", "echo_", ""}) {
        auto a = testing::call_command(kTable, name, {{"text", "x"}});
        EXPECT_FALSE(a.ok) << name;
        EXPECT_EQ(a.error, std::string("Command ") + name + " not found");
    }
    EXPECT_EQ(g_body_runs, 0);
    auto a = testing::call_command(kTable, "echo", {{"text", "x"}});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, (json{{"text", "x"}, {"times", 1}}));
}

TEST_F(Dispatch, SyncBodyRunsOnTheCallingThreadAndAnswersBeforeReturning) {
    bool answered = false;
    Invocation inv{"echo", {{"text", "a"}}, "island", Responder([&](Reply r) { answered = r.ok; })};
    EXPECT_TRUE(dispatch_command(kTable, inv));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(g_sync_on_main);
}

TEST_F(Dispatch, ArgumentErrorsStopTheBody) {
    auto a = testing::call_command(kTable, "echo", {{"times", 2}});
    EXPECT_EQ(a.error, "invalid args `text` for command `echo`: command echo missing required key text");
    // A negative number is refused for an unsigned field, even though the required text is
    // present.
    auto b = testing::call_command(kTable, "echo", {{"text", "x"}, {"times", -2}});
    EXPECT_EQ(b.error, "invalid args `times` for command `echo`: invalid value: integer `-2`, expected u64");
    EXPECT_EQ(g_body_runs, 0);
}

TEST_F(Dispatch, AsyncReturnsAtOnceAndAnswersFromItsTask) {
    std::promise<Reply> reply;
    // The text argument is an integer here, so argument parsing fails inside the async task.
    Invocation inv{"slow_echo", {{"text", 5}}, "island", Responder([&](Reply r) { reply.set_value(r); })};
    auto future = reply.get_future();
    EXPECT_TRUE(dispatch_command(kTable, inv));
    // The bad argument is found by the task, not before dispatch returns.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    Reply r = future.get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "invalid args `text` for command `slow_echo`: invalid type: integer `5`, expected a string");
    // Stays false because the async body runs off the test's thread, and the flag is set before
    // parsing fails.
    EXPECT_FALSE(g_async_on_main);
    EXPECT_EQ(g_body_runs, 0);
}

TEST_F(Dispatch, FailingBodiesAnswerOnceWithTheirText) {
    for (const char* name : {"refuse", "refuse_async"}) {
        auto a = testing::call_command(kTable, name);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error, "Solo se permiten enlaces https");
        // Exactly one answer in both modes, so an async failure is not reported twice.
        EXPECT_EQ(a.answers, 1);
    }
}

TEST_F(Dispatch, ValuesThatCannotBeWrittenAnswerTheWritersText) {
    auto a = testing::call_command(kTable, "bad_utf8");
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.error.find("UTF-8"), std::string::npos) << a.error;
    // A null value serialises without trouble and counts as success.
    auto b = testing::call_command(kTable, "nothing");
    EXPECT_TRUE(b.ok);
    EXPECT_TRUE(b.value.is_null());
}

TEST_F(Dispatch, ManyConcurrentAsyncCallsAreAllAnswered) {
    constexpr int kCalls = 100;
    std::atomic<int> answered{0}, right{0};
    std::promise<void> all;
    for (int i = 0; i < kCalls; ++i) {
        // Each callback captures its own i so it checks its own reply; the callback that brings
        // the count to kCalls fulfils the promise.
        Invocation inv{"slow_echo", {{"text", std::to_string(i)}}, "island", Responder([&, i](Reply r) {
                           if (r.ok && json::parse(r.body) == std::to_string(i)) ++right;
                           if (++answered == kCalls) all.set_value();
                       })};
        ASSERT_TRUE(dispatch_command(kTable, inv));
    }
    ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(right.load(), kCalls);
}

TEST(Responder, FirstAnswerWinsAndADroppedCallIsRejected) {
    std::vector<Reply> replies;
    {
        Responder r([&](Reply reply) { replies.push_back(reply); });
        // The copy shares the original's answer state, so once it answers, the later failure
        // through r is ignored.
        Responder copy = r;
        copy.respond(json(1));
        r.respond(fail("late"));
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].ok);

    replies.clear();
    {
        // Leaving scope without answering makes the Responder send a failing reply on its own.
        Responder dropped([&](Reply reply) { replies.push_back(reply); });
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].ok);
}

TEST(DispatchDeathTest, ABodyThatThrowsEndsTheProgram) {
    static const CommandEntry table[] = {
        {"boom", CommandMode::Sync, [](const CommandCall&) -> Result<json> { throw std::logic_error("roto"); }},
    };
    // The process must exit with code 1, printing the command's name and the exception's text.
    EXPECT_EXIT(testing::call_command(table, "boom"), ::testing::ExitedWithCode(1), "boom: roto");
}

}  // namespace
}  // namespace venno
