#pragma once
// The window area's commands: the island's six and foreground_current.
#include <span>
#include <string_view>

#include "kernel/command.h"
#include "window/island_layout.h"

namespace venno {

std::span<const CommandEntry> island_commands();
// Every event the window area emits: hover, cursor, layout, foreground, drops.
std::span<const std::string_view> island_events();

// `rect` of island_set_hit_rect: an object with x, y, w, h or an array of
// exactly four numbers.
Result<HitRect> read_hit_rect(const json& v);

}  // namespace venno
