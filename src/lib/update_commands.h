#pragma once
// updater_check and updater_install: the self-updater against the configured
// feed host and signing key.
#include <span>
#include <string_view>

#include "kernel/command.h"

namespace venno {

std::span<const CommandEntry> update_commands();
std::span<const std::string_view> update_events();

}  // namespace venno
