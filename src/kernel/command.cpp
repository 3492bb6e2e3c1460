/*
 * Finds a call's name in a command table and runs its body: synchronous and queued entries on the
 * calling thread, asynchronous ones as a spawned task that owns the invocation. Each call is
 * answered through a Responder, whose shared state lets only the first answer reach the sink and
 * rejects the call itself when the last copy goes unanswered. A throwing body ends the program
 * through fatal.
 */
#include "kernel/command.h"

#include <atomic>
#include <exception>

#include "kernel/threads.h"

namespace venno {

struct Responder::State {
    Sink sink;
    std::atomic<bool> answered{false};

    void answer(Reply reply) {
        // exchange tests and marks in one step, so two copies answering from different threads
        // cannot both reach the sink.
        if (answered.exchange(true)) return;
        if (sink) sink(std::move(reply));
    }
    ~State() {
        if (!answered.load()) answer(Reply{false, "la orden terminó sin respuesta"});
    }
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Responder::reply(Reply reply) const {
    // A default-constructed Responder has no state, so its answers go nowhere.
    if (state_) state_->answer(std::move(reply));
}

void Responder::respond(Result<json> result) const {
    if (!result) {
        reply(Reply{false, std::move(result.error())});
        return;
    }
    try {
        reply(Reply{true, result->dump()});
    } catch (const json::exception& e) {
        reply(Reply{false, e.what()});
    }
}

void respond_done(const Responder& responder, const Result<void>& result) {
    if (result)
        responder.respond(json(nullptr));
    else
        responder.respond(fail(result.error()));
}

namespace {

const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name) {
    for (const auto& spec : table)
        if (spec.name == name) return &spec;
    return nullptr;
}

// A body that throws has broken an expectation: the program ends rather than
// run on in an unknown state.
void run_body(const CommandEntry& spec, const Invocation& invocation) {
    try {
        // Args is built inside the try, so a failure while reading the arguments also ends the
        // program.
        Args args(invocation.args, spec.name);
        CommandCall call{spec.name, args, invocation.window};
        if (spec.queued != nullptr)
            spec.queued(call, invocation.responder);
        else
            invocation.responder.respond(spec.body(call));
    } catch (const std::exception& e) {
        fatal(std::string("error interno en ") + std::string(spec.name) + ": " + e.what());
    } catch (...) {
        fatal(std::string("error interno en ") + std::string(spec.name));
    }
}

}  // namespace

bool dispatch_command(std::span<const CommandEntry> table, Invocation& invocation) {
    const CommandEntry* spec = find_command(table, invocation.name);
    if (spec == nullptr) return false;
    if (spec->mode != CommandMode::Async) {
        run_body(*spec, invocation);
        return true;
    }
    // Moved into shared ownership so the task, which may run after this returns, keeps the
    // invocation alive; the caller's copy is left moved-from.
    auto task = std::make_shared<Invocation>(std::move(invocation));
    // A copy kept out here lets a refused spawn still answer the call.
    Responder responder = task->responder;
    if (!spawn_task([spec, task] { run_body(*spec, *task); })) responder.reply(Reply{false, std::string(kTaskRefused)});
    return true;
}

void handle_invocation(std::span<const CommandEntry> table, Invocation invocation) {
    if (!dispatch_command(table, invocation))
        invocation.responder.reply(Reply{false, "Command " + invocation.name + " not found"});
}

}  // namespace venno
