#pragma once
// The island window as a native window: where it sits, which part of it takes
// the mouse, and the flags the tray, the cursor thread and the foreground
// rules share.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"
#include "kernel/settings/native.h"
#include "kernel/command.h"
#include "kernel/window_size.h"

namespace venno {

// An X11 window id (XID), kept as a plain integer so callers need no Xlib.
using NativeWindow = unsigned long;

// The rectangle of the island the front end currently draws solid, in logical
// px from the window's top-left corner.
struct HitRect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    bool operator==(const HitRect&) const = default;
};

// What the cursor thread and the drop window need to map screen points
// (physical px) to island coordinates (logical px).
struct IslandGeometry {
    HitRect hit;
    std::int32_t origin_x = 0;
    std::int32_t origin_y = 0;
    double scale = 1.0;
};

IslandGeometry island_geometry();  // a copy, taken under the geometry lock
void store_island_hit_rect(const HitRect& rect);
void store_island_origin(std::int32_t x, std::int32_t y, double scale);

// Plain shared flags; each is written whole, readers may see a change late.
struct IslandFlags {
    std::atomic<bool> user_hidden{false};
    std::atomic<bool> focusable{false};
    std::atomic<bool> click_through{true};
    std::atomic<bool> cursor_tracking{false};
    std::atomic<bool> outside_watching{false};
};
IslandFlags& island_flags();

struct MonitorInfo {
    std::int32_t x = 0;  // physical px, screen coordinates
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1.0;
};

// The monitors in the system's order, and which one is primary (if known).
struct MonitorList {
    std::vector<MonitorInfo> monitors;
    std::optional<std::size_t> primary;
};

inline constexpr double kIslandMaxWidth = kIslandWindowWidth;  // logical px
inline constexpr double kIslandHeight = kIslandWindowHeight;   // logical px

struct IslandPlacement {
    std::int32_t x = 0;  // physical px
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const IslandPlacement&) const = default;
};

// The result of one layout: the window's place and what the front end is told.
struct LayoutPlan {
    IslandPlacement window;
    double anchor_x = 0.0;
    std::string align;
    double margin_top = 0.0;
    double scale = 1.0;
};

// Pure layout maths; none when there is no monitor at all.
std::optional<LayoutPlan> plan_layout(const Position& position, const MonitorList& monitors);
json layout_payload(const LayoutPlan& plan);

// The position in force: the active profile's own one when a profile with
// that id exists (enabled or not), else the global one.
Position chosen_position(const Native& settings, const std::optional<std::string>& active_profile);

// The part of the window that takes mouse input, in physical px relative to
// the window's top-left corner: the hit box while the island is hovered,
// nothing while it is click-through.
struct InputRegion {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const InputRegion&) const = default;
};
std::optional<InputRegion> island_input_region(const IslandGeometry& geometry, bool click_through);

// `rect` of island_set_hit_rect: an object with x, y, w, h or an array of
// exactly four numbers.
Result<HitRect> read_hit_rect(const json& v);

// Rounding half away from zero, then saturating into the integer's range
// (0 for a value that is not a number).
std::int32_t saturate_i32(double v);
std::uint32_t saturate_u32(double v);

// Window work the toolkit owning the island must do itself (it re-asserts its
// own idea of these at every map). Each runs on the main loop; an empty
// function falls back to plain Xlib on the window id, enough for a window no
// toolkit manages.
struct IslandWindowOps {
    std::function<void()> show;  // map without taking focus
    std::function<void()> hide;
    std::function<void(const IslandPlacement&)> place;  // physical px
    std::function<void()> keep_above;                   // topmost, no taskbar entry
    std::function<void(bool)> set_focusable;
    std::function<void()> focus;  // bring to the front with keyboard focus
};

// Adopts the island window: styles it (input region, not focusable), makes
// it topmost, and from then on re-runs the layout and the foreground rules
// after every settings change. Call once, on the main loop, before
// layout_island and before the watcher threads start. It stays hidden until
// the foreground rules show it.
Result<void> island_attach(NativeWindow window, IslandWindowOps ops = {});
std::optional<NativeWindow> island_window();

// Places the island on its monitor and emits "island://layout". Nothing
// before island_attach or when no monitor is found.
void layout_island();
// Hides the island (through the main loop); nothing before island_attach.
void hide_island();
// The user's own hide (island_hide, the tray) and show (the tray, a second
// launch). Showing goes through the foreground rules, which keep the island
// hidden over a full-screen program or where the overlay mode says so.
void hide_island_by_user();
void show_island_by_user();
void toggle_island_by_user();
// Shows it without taking focus and re-asserts topmost (through the main loop).
void show_island();
void set_island_topmost();
// Applies the input region that follows the click-through flag. Safe from
// any thread; X calls go through the calling thread's own connection.
void apply_island_style();

std::span<const CommandEntry> island_commands();

// The X layer, implemented per OS.
namespace island_os {
MonitorList monitors();
void set_input_region(NativeWindow window, const std::optional<InputRegion>& region);
void show(NativeWindow window);
void hide(NativeWindow window);
void place(NativeWindow window, const IslandPlacement& placement);
void keep_above(NativeWindow window);
// Whether the window is already the topmost of the managed windows.
bool on_top(NativeWindow window);
void set_focusable(NativeWindow window, bool focusable);
void focus(NativeWindow window);
}  // namespace island_os

}  // namespace venno
