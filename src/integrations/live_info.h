#pragma once
// Commands of the live panels: lyrics, weather and the cover's colours.
#include <span>

#include "lib/dispatch.h"

namespace venno {

std::span<const CommandSpec> live_info_commands();

}  // namespace venno
