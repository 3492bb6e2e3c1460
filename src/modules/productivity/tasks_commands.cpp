/*
 * Registers the three task commands and runs their database work on the ordered writer. Arguments
 * are parsed on the calling thread, so bad input is answered at once. The work itself is captured
 * in a closure handed to queue_in_order, and its result goes back through the responder.
 */
#include <functional>

#include "kernel/writer.h"
#include "modules/productivity/tasks.h"

namespace venno {
namespace {

// The bodies run on the ordered writer, so the page's calls keep their order
// and no database write waits on the main loop.
void answer_in_order(const Responder& responder, std::function<Result<json>()> work) {
    // When the writer refuses the job, the responder is answered at once with the
    // writer-unavailable error, so the call still gets a reply.
    if (!queue_in_order([responder, work = std::move(work)] { responder.respond(work()); }))
        responder.respond(fail(std::string(kWriterUnavailable)));
}

void list_body(const CommandCall&, const Responder& responder) {
    answer_in_order(responder, []() -> Result<json> {
        auto tasks = VENNO_TRY(tasks_list());
        json out = json::array();
        for (const auto& task : tasks) out.push_back(to_json_value(task));
        return out;
    });
}

void save_body(const CommandCall& call, const Responder& responder) {
    auto task = call.args.record("task", read_task);
    if (!task) return responder.respond(fail(task.error()));
    // The parsed task is moved into the closure so it outlives this call. The saved id goes back
    // as a JSON number.
    answer_in_order(responder,
                    [task = std::move(*task)]() -> Result<json> { return json(VENNO_TRY(tasks_save(task))); });
}

void delete_body(const CommandCall& call, const Responder& responder) {
    auto id = call.args.integer("id");
    if (!id) return responder.respond(fail(id.error()));
    answer_in_order(responder, [id = *id]() -> Result<json> {
        VENNO_TRY(tasks_delete(id));
        // A successful delete answers null.
        return json(nullptr);
    });
}

const CommandEntry kCommands[] = {
    queued_command("tasks_list", list_body),
    queued_command("tasks_save", save_body),
    queued_command("tasks_delete", delete_body),
};

}  // namespace

std::span<const CommandEntry> tasks_commands() { return kCommands; }

}  // namespace venno
