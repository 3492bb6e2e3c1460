#include "modules/productivity/tasks.h"

namespace venno {
namespace {

Result<json> list_body(const CommandCall&) {
    auto tasks = VENNO_TRY(tasks_list());
    json out = json::array();
    for (const auto& task : tasks) out.push_back(to_json_value(task));
    return out;
}

Result<json> save_body(const CommandCall& call) {
    auto task = VENNO_TRY(call.args.record("task", read_task));
    return json(VENNO_TRY(tasks_save(task)));
}

Result<json> delete_body(const CommandCall& call) {
    auto id = VENNO_TRY(call.args.integer("id"));
    VENNO_TRY(tasks_delete(id));
    return json(nullptr);
}

constexpr CommandEntry kCommands[] = {
    {"tasks_list", CommandMode::Sync, list_body},
    {"tasks_save", CommandMode::Sync, save_body},
    {"tasks_delete", CommandMode::Sync, delete_body},
};

}  // namespace

std::span<const CommandEntry> tasks_commands() { return kCommands; }

}  // namespace venno
