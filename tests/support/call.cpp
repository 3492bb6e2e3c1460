/*
 * Test helpers that dispatch a named command through handle_invocation with a responder, much as a
 * real caller would. call_command blocks until the first reply or a time limit, and start_command
 * returns a future right away. Each responder counts its replies, passes on only the first, and
 * ignores later ones. The name-only overloads use the command table of a single App that is built
 * once.
 */
#include "support/call.h"

#include "lib/app.h"

#include <atomic>
#include <memory>

namespace venno::testing {
namespace {

// The whole program's commands, for tests that call by name. Never
// destroyed: a test's task threads may still run when the process exits.
std::span<const CommandEntry> all_commands() {
    static const App* app = new App;
    return app->commands();
}

}  // namespace

Answer call_command(std::span<const CommandEntry> table, const std::string& name, json args,
                    std::chrono::milliseconds limit) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto count = std::make_shared<std::atomic<int>>(0);
    auto future = promise->get_future();
    // The promise and counter are held by shared_ptr, so a reply arriving after a timeout still
    // finds them alive. Only the first reply sets the promise, and a second set_value would throw.
    Invocation invocation{name, std::move(args), "island", Responder([promise, count](Reply reply) {
                              if (count->fetch_add(1) == 0) promise->set_value(std::move(reply));
                          })};
    handle_invocation(table, std::move(invocation));
    Answer answer;
    // On timeout, ok stays false and answers stays 0.
    if (future.wait_for(limit) != std::future_status::ready) {
        answer.error = "<no answer>";
        return answer;
    }
    Reply reply = future.get();
    answer.ok = reply.ok;
    if (reply.ok)
        answer.value = json::parse(reply.body);
    else
        answer.error = reply.body;
    // The count is read when this call returns, so replies arriving later are not included.
    answer.answers = count->load();
    return answer;
}

std::future<Answer> start_command(std::span<const CommandEntry> table, const std::string& name, json args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto count = std::make_shared<std::atomic<int>>(0);
    auto future = promise->get_future();
    Invocation invocation{name, std::move(args), "island", Responder([promise, count](Reply reply) {
                              if (count->fetch_add(1) != 0) return;
                              Answer answer;
                              answer.ok = reply.ok;
                              if (reply.ok)
                                  answer.value = json::parse(reply.body);
                              else
                                  answer.error = reply.body;
                              // The count is always 1 here, because later replies return before
                              // this point.
                              answer.answers = 1;
                              promise->set_value(std::move(answer));
                          })};
    handle_invocation(table, std::move(invocation));
    return future;
}

std::future<Answer> start_command(const std::string& name, json args) {
    return start_command(all_commands(), name, std::move(args));
}

Answer call_command(const std::string& name, json args, std::chrono::milliseconds limit) {
    return call_command(all_commands(), name, std::move(args), limit);
}

}  // namespace venno::testing
