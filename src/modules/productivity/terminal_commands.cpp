#include "kernel/threads.h"
#include "modules/productivity/completion.h"
#include "modules/productivity/terminal.h"

namespace venno {
namespace {

Result<json> run_body(const CommandCall& call) {
    auto shell = VENNO_TRY(call.args.text("shell"));
    auto command = VENNO_TRY(call.args.text("command"));
    auto confirmed = VENNO_TRY(call.args.boolean("confirmed"));
    return to_json(VENNO_TRY(terminal_run(shell, command, confirmed)));
}

Result<json> kill_body(const CommandCall&) {
    terminal_kill();
    return json(nullptr);
}

Result<json> cwd_body(const CommandCall&) { return json(current_terminal_dir()); }

Result<json> complete_body(TerminalCompletion& completion, const CommandCall& call) {
    auto line = VENNO_TRY(call.args.text("line"));
    auto shell = VENNO_TRY(call.args.text("shell"));
    auto history = VENNO_TRY(call.args.texts("history"));
    const auto folder = current_terminal_dir();
    auto items = VENNO_TRY(await_blocking(
        [&]() -> Result<std::vector<CompletionItem>> { return completion.complete(line, shell, history, folder); }));
    json out = json::array();
    for (const auto& item : items) out.push_back(to_json(item));
    return out;
}

// The lists take a few helper runs: a task, so nothing waits on them.
Result<json> warm_body(TerminalCompletion& completion) {
    completion.load_command_lists();
    return json(nullptr);
}

}  // namespace

std::vector<CommandEntry> TerminalService::commands() {
    return {
        {"terminal_run", CommandMode::Async, run_body},
        {"terminal_kill", CommandMode::Sync, kill_body},
        {"terminal_cwd", CommandMode::Sync, cwd_body},
        {"terminal_complete", CommandMode::Async,
         [this](const CommandCall& call) { return complete_body(completion_, call); }},
        {"terminal_warm", CommandMode::Async, [this](const CommandCall&) { return warm_body(completion_); }},
    };
}

}  // namespace venno
