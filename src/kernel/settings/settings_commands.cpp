#include "kernel/settings/settings.h"

namespace venno {
namespace {

Result<json> get_body(const CommandCall&) { return settings_document(); }

Result<json> set_body(const CommandCall& call) {
    json value = VENNO_TRY(call.args.any("value"));
    VENNO_TRY(settings_set(value));
    return json(nullptr);
}

constexpr CommandEntry kCommands[] = {
    {"settings_get", CommandMode::Sync, get_body},
    {"settings_set", CommandMode::Sync, set_body},
};

}  // namespace

std::span<const CommandEntry> settings_commands() { return kCommands; }

}  // namespace venno
