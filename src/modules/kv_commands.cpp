/*
 * Registers the store's two commands. kv_all answers synchronously with every key and its value,
 * gathered from store.all() into one JSON object. kv_set is queued, and its responder is called
 * only from the store's completion callback, so a caller hears back after the write is done.
 */
#include "modules/kv_store.h"

namespace venno {
namespace {

Result<json> all_body(KvStore& store) {
    auto map = VENNO_TRY(store.all());
    json object = json::object();
    for (auto& [key, value] : map) object[key] = std::move(value);
    return object;
}

// Answered once "state.json" holds the change (the ordered writer).
void set_body(KvStore& store, const CommandCall& call, const Responder& responder) {
    // A missing or malformed key or value answers the error at once, without calling the store.
    auto key = call.args.text("key");
    if (!key) return responder.respond(fail(key.error()));
    auto value = call.args.opt_text("value");
    if (!value) return responder.respond(fail(value.error()));
    store.set(*key, *value, [responder](const Result<void>& r) { respond_done(responder, r); });
}

}  // namespace

std::vector<CommandEntry> KvStore::commands() {
    return {
        {"kv_all", CommandMode::Sync, [this](const CommandCall&) { return all_body(*this); }},
        queued_command("kv_set", [this](const CommandCall& call,
                                        const Responder& responder) { set_body(*this, call, responder); }),
    };
}

}  // namespace venno
