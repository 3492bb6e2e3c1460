#pragma once
// The assistant's commands (chat, translation, models, attachment previews)
// and the secret store's, as one area list for the command table.
#include <span>

#include "kernel/command.h"

namespace venno {

std::span<const CommandEntry> ai_commands();

}  // namespace venno
