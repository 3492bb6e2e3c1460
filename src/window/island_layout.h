#pragma once
// The island window's maths, free of any OS: where the window goes on its
// monitor, the hit box around the rectangle the page draws solid, which part
// of the window takes the mouse, and the mapping between screen points and
// island coordinates.
//
// Three units meet here. The page measures in CSS px; the window system in
// device px (X pixels). One factor, the scale, links them for everything the
// island does: device px = CSS px × scale. "Logical px" below means CSS px.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/json.h"
#include "kernel/settings/native.h"

namespace venno {

// The window's size in logical px: as wide as the monitor allows up to the
// width, always this high. The shell's configuration creates the window at
// this size (the composition root's tests hold the two together).
inline constexpr double kIslandMaxWidth = 900.0;
inline constexpr double kIslandHeight = 640.0;

// The rectangle of the island the page currently draws solid, in logical px
// from the window's top-left corner.
struct HitRect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    bool operator==(const HitRect&) const = default;
};

// What maps screen points (device px) to island coordinates (logical px).
struct IslandGeometry {
    HitRect hit;
    std::int32_t origin_x = 0;  // the window's top-left corner, device px
    std::int32_t origin_y = 0;
    double scale = 1.0;  // device px per logical px
    bool operator==(const IslandGeometry&) const = default;
};

struct MonitorInfo {
    std::int32_t x = 0;  // device px, screen coordinates
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1.0;  // device px per logical px of a page on this monitor
    // The toolkit sizes and places windows in whole units of this many
    // device px (its own integer scale factor).
    std::uint32_t grid = 1;
};

// The monitors in the system's order, and which one is primary (if known).
struct MonitorList {
    std::vector<MonitorInfo> monitors;
    std::optional<std::size_t> primary;
};

struct IslandPlacement {
    std::int32_t x = 0;  // device px
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const IslandPlacement&) const = default;
};

// The result of one layout: the window's place and what the page is told.
struct LayoutPlan {
    IslandPlacement window;
    double anchor_x = 0.0;
    std::string align;
    double margin_top = 0.0;
    double scale = 1.0;
    bool operator==(const LayoutPlan&) const = default;
};

// None when there is no monitor at all.
std::optional<LayoutPlan> plan_layout(const Position& position, const MonitorList& monitors);
json layout_payload(const LayoutPlan& plan);

// The position in force: the active profile's own one when a profile with
// that id exists (enabled or not), else the global one.
Position chosen_position(const Native& settings, const std::optional<std::string>& active_profile);

// A rectangle by its edges, device px.
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Box&) const = default;
};

// The hit rectangle grown by 4 logical px on every side, its top at most
// 50 logical px above the window's top, relative to the window's top-left
// corner. None while the page declares no solid rectangle (width 0).
std::optional<Box> hit_box_in_window(const IslandGeometry& geometry);
// The same box in screen coordinates.
std::optional<Box> hit_box_on_screen(const IslandGeometry& geometry);

// A screen point in island coordinates, each rounded half away from zero.
std::pair<double, double> island_point(const IslandGeometry& geometry, double screen_x, double screen_y);

// A part of the window (the part that takes mouse input, or the part that
// shows), whole device px relative to the window's top-left corner.
struct InputRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const InputRect&) const = default;
};

// Click-through policy. The window lets every click through (an empty input
// shape) unless it is shown, hovered (not click-through) and the page
// declares a solid rectangle; then exactly the hit box takes input.
struct InputFacts {
    IslandGeometry geometry;
    bool click_through = true;
    bool shown = false;
};
std::optional<InputRect> island_input_shape(const InputFacts& facts);

// A part of the window the page draws solid, as the page measures it: a
// rectangle with rounded corners, logical px from the window's top-left
// corner, with the radii of its top-left, top-right, bottom-right and
// bottom-left corners.
struct RoundedRect {
    HitRect rect;
    std::array<double, 4> radii{};
    bool operator==(const RoundedRect&) const = default;
};
using Outline = std::vector<RoundedRect>;

// The whole device px whose centres lie inside the rounded rectangle, as
// rectangles of rows (rows with the same span joined), clipped to a window
// of the island's size at this scale.
std::vector<InputRect> outline_pixels(const RoundedRect& part, double scale);

// Which part of the window shows. Where it can be shown translucent, all of
// it: the page's own transparency does the rest. Where it cannot (a desktop
// that composites nothing shows it opaque black wherever the page draws
// nothing; a web view painting in software leaves earlier frames there),
// exactly what the page draws: its outline when it declared one, else its
// solid rectangle, and nothing while it declares no solid rectangle.
struct VisibleShape {
    bool whole = true;
    std::vector<InputRect> parts;  // when not whole; empty: nothing shows
    bool operator==(const VisibleShape&) const = default;
};
VisibleShape island_visible_shape(const IslandGeometry& geometry, const std::optional<Outline>& outline,
                                  bool translucent);

// Rounding half away from zero, then saturating into the integer's range
// (0 for a value that is not a number).
std::int32_t saturate_i32(double v);
std::uint32_t saturate_u32(double v);

}  // namespace venno
