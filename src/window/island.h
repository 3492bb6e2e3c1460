#pragma once
// The island window as a native window: adopted once, placed at the top edge
// of its monitor, shown and hidden, kept above the others, and shaped so that
// only the part the page draws solid takes the mouse while hovered (and, on
// a desktop that cannot show it translucent, is all that shows).
#include <optional>

#include "kernel/result.h"
#include "window/island_layout.h"
#include "window/island_state.h"

namespace venno {

// Adopts the island window: styles it (input shape, not focusable), makes it
// topmost, and from then on re-runs the foreground rules after every settings
// change and the layout after one that moves the island. Call once, on the
// main loop, before layout_island and before the watcher threads start. It
// stays hidden until the foreground rules show it.
Result<void> island_attach(IslandWindow window);
// The same for the toolkit's window object (a GtkWindow* on Linux): realizes
// it and adopts it. Main loop only.
Result<void> island_attach_toolkit_window(void* toolkit_window);

// Places the island on its monitor and emits "island://layout". Nothing
// before island_attach or when no monitor is found.
void layout_island();
// Hides the island; nothing before island_attach.
void hide_island();
// Shows it without taking focus and re-asserts topmost.
void show_island();
void set_island_topmost();
// Whether it is already the topmost of the managed windows.
bool island_on_top();
// Sets the input shape the click-through policy gives for the current state
// when it differs from the one last set. Safe from any thread.
void apply_island_style();
// Sets it even when unchanged: a window manager may have reset it.
void reapply_island_style();
// Whether the desktop composites translucent windows; without that the
// window shows only where the page draws solid. Safe from any thread.
void set_island_composited(bool composited);
// Whether the web view clears what it drew in earlier frames wherever the
// page is now transparent (painting in software, it does not: a panel that
// closed would stay on screen); without that, too, the window shows only
// where the page draws solid. Safe from any thread.
void set_island_page_translucent(bool translucent);
// Keyboard focus for panels that type: the window's hint, and the focus
// itself when it becomes focusable.
void set_island_focusable(bool focusable);

// The user's own hide (island_hide, the tray) and show (the tray, a second
// launch). Showing goes through the foreground rules, which keep the island
// hidden over a full-screen program or where the overlay mode says so.
void hide_island_by_user();
void show_island_by_user();
void toggle_island_by_user();

// The OS layer of the island window. Window operations (show, hide, place,
// keep_above, set_focusable, focus) run on the main loop; the others on any
// thread, each over that thread's own connection.
namespace island_os {
// The window id of a toolkit window, realizing it; 0 when it has none.
NativeWindow realize(void* toolkit_window);
// Called once on the main loop when the window is adopted.
void adopt(const IslandWindow& window);
MonitorList monitors();
void set_input_shape(const IslandWindow& window, const std::optional<InputRect>& shape);
void set_visible_shape(const IslandWindow& window, const VisibleShape& shape);
void show(const IslandWindow& window);
void hide(const IslandWindow& window);
void place(const IslandWindow& window, const IslandPlacement& placement);
void keep_above(const IslandWindow& window);
bool on_top(const IslandWindow& window);
void set_focusable(const IslandWindow& window, bool focusable);
void focus(const IslandWindow& window);
}  // namespace island_os

}  // namespace venno
