// The vault's commands. Scans walk whole folders and writes flush to disk, so
// every command that touches the vault runs as a task, its file work on the
// blocking pool: a huge or slow folder never holds up the island.
#include "kernel/threads.h"
#include "modules/memory/vault.h"

namespace venno {
namespace {

// The notes keep their keys in their documented order, so the answer is the
// written text itself rather than a sorted value.
void scan_body(const CommandCall& call, const Responder& responder) {
    auto root = call.args.text("root");
    if (!root) return responder.reply(Reply{false, root.error()});
    auto notes = await_blocking([&] { return memory_scan(*root); });
    if (!notes) return responder.reply(Reply{false, notes.error()});
    responder.reply(Reply{true, notes_json_text(*notes)});
}

Result<json> read_body(const CommandCall& call) {
    auto root = VENNO_TRY(call.args.text("root"));
    auto id = VENNO_TRY(call.args.text("id"));
    return VENNO_TRY(await_blocking([&] { return memory_read(root, id); }));
}

Result<json> write_body(NotesVault& vault, const CommandCall& call) {
    auto root = VENNO_TRY(call.args.text("root"));
    auto id = VENNO_TRY(call.args.text("id"));
    auto content = VENNO_TRY(call.args.text("content"));
    return VENNO_TRY(await_blocking([&] { return vault.write(root, id, content); }));
}

Result<json> delete_body(const CommandCall& call) {
    auto root = VENNO_TRY(call.args.text("root"));
    auto id = VENNO_TRY(call.args.text("id"));
    VENNO_TRY(await_blocking([&] { return memory_delete(root, id); }));
    return nullptr;
}

Result<json> default_body(const CommandCall&) { return vault_default(); }

Result<json> init_body(const CommandCall& call) {
    auto root = VENNO_TRY(call.args.text("root"));
    return VENNO_TRY(await_blocking([&] { return vault_init(root); }));
}

Result<json> obsidian_body(const CommandCall& call) {
    auto root = VENNO_TRY(call.args.text("root"));
    auto id = VENNO_TRY(call.args.opt_text("id"));
    std::optional<std::string_view> note;
    if (id) note = *id;
    VENNO_TRY(await_blocking([&] { return obsidian_open(root, note); }));
    return nullptr;
}

}  // namespace

std::vector<CommandEntry> NotesVault::commands() {
    return {
        async_replying_command("memory_scan", scan_body),
        {"vault_default", CommandMode::Sync, default_body},
        {"memory_read", CommandMode::Async, read_body},
        {"memory_write", CommandMode::Async, [this](const CommandCall& call) { return write_body(*this, call); }},
        {"memory_delete", CommandMode::Async, delete_body},
        {"vault_init", CommandMode::Async, init_body},
        {"obsidian_open", CommandMode::Async, obsidian_body},
    };
}

}  // namespace venno
