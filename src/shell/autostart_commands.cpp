/*
 * Exposes autostart to the page as three synchronous commands. is_enabled answers a boolean,
 * enable and disable answer null, and any failure of the underlying call is passed back through
 * VENNO_TRY.
 */
#include "shell/autostart.h"

namespace venno {
namespace {

Result<json> is_enabled_body(const CommandCall&) { return json(VENNO_TRY(autostart_is_enabled())); }

Result<json> enable_body(const CommandCall&) {
    VENNO_TRY(autostart_enable());
    return json(nullptr);
}

Result<json> disable_body(const CommandCall&) {
    VENNO_TRY(autostart_disable());
    return json(nullptr);
}

const CommandEntry kCommands[] = {
    {"plugin:autostart|is_enabled", CommandMode::Sync, is_enabled_body},
    {"plugin:autostart|enable", CommandMode::Sync, enable_body},
    {"plugin:autostart|disable", CommandMode::Sync, disable_body},
};

}  // namespace

std::span<const CommandEntry> autostart_commands() { return kCommands; }

}  // namespace venno
