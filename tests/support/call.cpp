#include "support/call.h"

#include "lib/command_table.h"

#include <atomic>
#include <memory>

namespace venno::testing {

Answer call_command(std::span<const CommandEntry> table, const std::string& name, json args,
                    std::chrono::milliseconds limit) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto count = std::make_shared<std::atomic<int>>(0);
    auto future = promise->get_future();
    Invocation invocation{name, std::move(args), "island", Responder([promise, count](Reply reply) {
                              if (count->fetch_add(1) == 0) promise->set_value(std::move(reply));
                          })};
    handle_invocation(table, std::move(invocation));
    Answer answer;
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
    answer.answers = count->load();
    return answer;
}

std::future<Answer> start_command(const std::string& name, json args) {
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
                              answer.answers = 1;
                              promise->set_value(std::move(answer));
                          })};
    handle_invocation(command_table(), std::move(invocation));
    return future;
}

Answer call_command(const std::string& name, json args, std::chrono::milliseconds limit) {
    return call_command(command_table(), name, std::move(args), limit);
}

}  // namespace venno::testing
