#pragma once
// The window area's commands: the island's six and foreground_current.
#include <span>

#include "kernel/command.h"
#include "window/island_layout.h"

namespace venno {

std::span<const CommandEntry> island_commands();

// `rect` of island_set_hit_rect: an object with x, y, w, h or an array of
// exactly four numbers.
Result<HitRect> read_hit_rect(const json& v);

}  // namespace venno
