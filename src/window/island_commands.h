#pragma once
// The window area's events and the island's hit rectangle as its command
// takes it; the commands themselves are the Island's (window/island.h).
#include <span>
#include <string_view>

#include "kernel/command.h"
#include "window/island_layout.h"

namespace venno {

// Every event the window area emits: hover, cursor, layout, foreground, drops.
std::span<const std::string_view> island_events();

// `rect` of island_set_hit_rect: an object with x, y, w, h or an array of
// exactly four numbers.
Result<HitRect> read_hit_rect(const json& v);

// `outline` of island_set_hit_rect, the parts the page draws solid: a list
// of objects with x, y, w, h and optionally `r`, the four corner radii
// (top-left, top-right, bottom-right, bottom-left).
inline constexpr std::size_t kOutlineMaxParts = 16;
Result<Outline> read_outline(const json& v);

}  // namespace venno
