#include "modules/kv_store.h"

namespace venno {
namespace {

Result<json> all_body(const CommandCall&) {
    auto map = VENNO_TRY(kv_all());
    json object = json::object();
    for (auto& [key, value] : map) object[key] = std::move(value);
    return object;
}

// Answered once "state.json" holds the change (the ordered writer).
void set_body(const CommandCall& call, const Responder& responder) {
    auto key = call.args.text("key");
    if (!key) return responder.respond(fail(key.error()));
    auto value = call.args.opt_text("value");
    if (!value) return responder.respond(fail(value.error()));
    kv_set(*key, *value, [responder](const Result<void>& r) { respond_done(responder, r); });
}

const CommandEntry kCommands[] = {
    {"kv_all", CommandMode::Sync, all_body},
    queued_command("kv_set", set_body),
};

}  // namespace

std::span<const CommandEntry> kv_commands() { return kCommands; }

}  // namespace venno
