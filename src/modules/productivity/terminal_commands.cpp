/*
 * Builds the terminal panel's command table, binding each command name to a lambda that captures
 * this TerminalService. The Async entries parse their arguments and await the service's work.
 * terminal_kill and terminal_cwd answer synchronously. Completion runs on the blocking pool
 * against the working folder read when the call arrives.
 */
#include "kernel/threads.h"
#include "modules/productivity/completion.h"
#include "modules/productivity/terminal.h"

namespace venno {
namespace {

Result<json> run_body(TerminalService& terminal, const CommandCall& call) {
    auto shell = VENNO_TRY(call.args.text("shell"));
    auto command = VENNO_TRY(call.args.text("command"));
    auto confirmed = VENNO_TRY(call.args.boolean("confirmed"));
    // A line held for confirmation comes back as a normal result with needsConfirm set, not as an
    // error.
    return to_json(VENNO_TRY(terminal.run(shell, command, confirmed)));
}

Result<json> complete_body(TerminalService& terminal, TerminalCompletion& completion, const CommandCall& call) {
    auto line = VENNO_TRY(call.args.text("line"));
    auto shell = VENNO_TRY(call.args.text("shell"));
    auto history = VENNO_TRY(call.args.texts("history"));
    // The folder is read once before the job, so completion works against the folder as it stood
    // when the call arrived.
    const auto folder = terminal.folder();
    // The lambda captures the locals by reference and is awaited here, before they go out of
    // scope.
    auto items = VENNO_TRY(await_blocking(
        [&]() -> Result<std::vector<CompletionItem>> { return completion.complete(line, shell, history, folder); }));
    json out = json::array();
    for (const auto& item : items) out.push_back(to_json(item));
    return out;
}

// The lists take a few helper runs: a task, so nothing waits on them.
Result<json> warm_body(TerminalCompletion& completion) {
    // The outcome of load_command_lists is not examined; the command answers null.
    completion.load_command_lists();
    return json(nullptr);
}

}  // namespace

std::vector<CommandEntry> TerminalService::commands() {
    return {
        {"terminal_run", CommandMode::Async, [this](const CommandCall& call) { return run_body(*this, call); }},
        {"terminal_kill", CommandMode::Sync,
         [this](const CommandCall&) -> Result<json> {
             // Stops only the most recently started shell, with its group.
             kill();
             return json(nullptr);
         }},
        {"terminal_cwd", CommandMode::Sync, [this](const CommandCall&) -> Result<json> { return json(folder()); }},
        {"terminal_complete", CommandMode::Async,
         [this](const CommandCall& call) { return complete_body(*this, completion_, call); }},
        {"terminal_warm", CommandMode::Async, [this](const CommandCall&) { return warm_body(completion_); }},
    };
}

}  // namespace venno
