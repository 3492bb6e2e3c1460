#pragma once
// The command vocabulary: a table of named entries, each with its body and
// whether it runs on the main thread (synchronous) or the task pool
// (asynchronous), and the dispatcher that answers every call exactly once.
// Each area defines its list beside its bodies; lib joins the lists.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kernel/args.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

// What crosses back to the page: compact JSON when ok, else the error text.
struct Reply {
    bool ok = false;
    std::string body;
};

// Answers one call, once. Copies share the call; the first answer wins and
// later ones are ignored. A call dropped unanswered is rejected rather than
// left hanging in the page.
class Responder {
public:
    using Sink = std::function<void(Reply)>;
    explicit Responder(Sink sink);
    Responder() = default;

    // The body's result: the value as compact JSON, or the error text. A value
    // that cannot be written as JSON is answered with the writer's message.
    void respond(Result<json> result) const;
    void reply(Reply reply) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The answer of a command that only acts: null, or the error text.
void respond_done(const Responder& responder, const Result<void>& result);

struct Invocation {
    std::string name;
    json args = json::object();
    std::string window = "island";  // label of the calling web view
    Responder responder;
};

struct CommandCall {
    std::string_view name;
    const Args& args;
    std::string_view window;
};

// Sync: runs on the main thread and answers at once. Async: runs as a task.
// Queued: runs on the main thread, where calls keep the page's order, hands
// its slow part on (the ordered writer) and answers through the responder it
// is given once that part ends.
enum class CommandMode { Sync, Async, Queued };
// Bodies are functions, so an area's service can bind its own state into the
// entries it lists (`[this](const CommandCall& c) { … }`); a stateless area
// lists plain functions.
using CommandBody = std::function<Result<json>(const CommandCall&)>;
using QueuedBody = std::function<void(const CommandCall&, const Responder&)>;

struct CommandEntry {
    std::string_view name;
    CommandMode mode;
    CommandBody body = nullptr;   // Sync, Async
    QueuedBody queued = nullptr;  // Queued, or Async answering through the responder
};

inline CommandEntry queued_command(std::string_view name, QueuedBody body) {
    return CommandEntry{name, CommandMode::Queued, nullptr, std::move(body)};
}

// An asynchronous command that answers through its responder itself (for a
// reply written in its own key order).
inline CommandEntry async_replying_command(std::string_view name, QueuedBody body) {
    return CommandEntry{name, CommandMode::Async, nullptr, std::move(body)};
}

// True when the name is in the table: the call has been answered, or will be
// by its task. False leaves the invocation untouched.
bool dispatch_command(std::span<const CommandEntry> table, Invocation& invocation);

// The bridge's entry: dispatches, and answers "Command NAME not found" for a
// name outside the table.
void handle_invocation(std::span<const CommandEntry> table, Invocation invocation);

// Text of a task that could not start (no thread free).
inline constexpr std::string_view kTaskRefused = "No se pudo iniciar la tarea";

}  // namespace venno
