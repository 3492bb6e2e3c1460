#include "kernel/settings/settings.h"

namespace venno {
namespace {

Result<json> get_body(const CommandCall&) { return settings_document(); }

// Answered once the file holds the document (the ordered writer).
void set_body(const CommandCall& call, const Responder& responder) {
    auto value = call.args.any("value");
    if (!value) return responder.respond(fail(value.error()));
    settings_set(*value, [responder](const Result<void>& r) { respond_done(responder, r); });
}

const CommandEntry kCommands[] = {
    {"settings_get", CommandMode::Sync, get_body},
    queued_command("settings_set", set_body),
};

}  // namespace

std::span<const CommandEntry> settings_commands() { return kCommands; }

}  // namespace venno
