#pragma once
// updater_check and updater_install: the self-updater against the configured
// feed host and signing key.
#include <span>

#include "kernel/command.h"

namespace venno {

std::span<const CommandEntry> update_commands();

}  // namespace venno
