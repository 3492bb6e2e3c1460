#pragma once
// The assistant's commands (chat, translation, models, attachment previews)
// and the secret store's, as one area list for the command table.
#include <span>

#include "lib/dispatch.h"

namespace venno {

std::span<const CommandSpec> ai_commands();

}  // namespace venno
