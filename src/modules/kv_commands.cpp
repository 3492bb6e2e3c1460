#include "modules/kv_store.h"

namespace venno {
namespace {

Result<json> all_body(const CommandCall&) {
    auto map = VENNO_TRY(kv_all());
    json object = json::object();
    for (auto& [key, value] : map) object[key] = std::move(value);
    return object;
}

Result<json> set_body(const CommandCall& call) {
    auto key = VENNO_TRY(call.args.text("key"));
    auto value = VENNO_TRY(call.args.opt_text("value"));
    VENNO_TRY(kv_set(key, value));
    return json(nullptr);
}

constexpr CommandEntry kCommands[] = {
    {"kv_all", CommandMode::Sync, all_body},
    {"kv_set", CommandMode::Sync, set_body},
};

}  // namespace

std::span<const CommandEntry> kv_commands() { return kCommands; }

}  // namespace venno
