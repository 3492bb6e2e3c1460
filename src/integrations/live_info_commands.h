#pragma once
// Commands of the live panels: lyrics, weather and the cover's colours.
#include <span>

#include "kernel/command.h"

namespace venno {

std::span<const CommandEntry> live_info_commands();

}  // namespace venno
