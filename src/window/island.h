#pragma once
// The island window as a native window: adopted once, placed at the top edge
// of its monitor, shown and hidden, kept above the others, and shaped so that
// only the part the page draws solid takes the mouse while hovered (and, on
// a desktop that cannot show it translucent, is all that shows).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/command.h"
#include "kernel/guarded.h"
#include "kernel/result.h"
#include "window/foreground.h"
#include "window/island_layout.h"
#include "window/island_state.h"

namespace venno {

// The scale of the page in the toolkit's window: its integer scale factor
// times the zoom it gives the page for its font resolution (96 being 1).
// Unknown without a toolkit; the desktop's resolution is read instead.
struct ToolkitScale {
    bool known = false;
    std::uint32_t factor = 1;
    double dpi = 96.0;
    bool operator==(const ToolkitScale&) const = default;
};

class CursorWatch;

// The island: its state, the shapes and layout last applied, and the
// foreground rules that show and hide it. The commands, the tray, the
// setup step and the watchers all act on it here.
class Island {
public:
    Island();
    ~Island();
    Island(const Island&) = delete;
    Island& operator=(const Island&) = delete;

    // Adopts the island window: styles it (input shape, not focusable), makes
    // it topmost, and from then on re-runs the foreground rules after every
    // settings change and the layout after one that moves the island. Call
    // once, on the main loop, before layout and before the watchers start. It
    // stays hidden until the foreground rules show it.
    Result<void> attach(IslandWindow window);
    // The same for the toolkit's window object (a GtkWindow* on Linux):
    // realizes it and adopts it. Main loop only.
    Result<void> attach_toolkit_window(void* toolkit_window);

    // Places the island on its monitor and emits "island://layout". Nothing
    // before attach or when no monitor is found.
    void layout();
    // Hides the island; nothing before attach.
    void hide();
    // Shows it without taking focus and re-asserts topmost.
    void show();
    void set_topmost();
    // Whether it is already the topmost of the managed windows.
    bool on_top() const;
    // Sets the input shape the click-through policy gives for the current
    // state when it differs from the one last set. Safe from any thread.
    void apply_style();
    // Sets it even when unchanged: a window manager may have reset it.
    void reapply_style();
    // Whether the desktop composites translucent windows; without that the
    // window shows only where the page draws solid. Safe from any thread.
    void set_composited(bool composited);
    // Whether the web view clears what it drew in earlier frames wherever
    // the page is now transparent (painting in software, it does not: a
    // panel that closed would stay on screen); without that, too, the window
    // shows only where the page draws solid. Safe from any thread.
    void set_page_translucent(bool translucent);
    // Told, on the thread that made the change, each time the window starts
    // or stops showing translucent (it starts translucent). Where it does
    // not, the page must paint every pixel that shows opaque. Called under
    // the state's lock: it must not call back into the island. Set before
    // attach.
    void on_translucency_change(std::function<void(bool translucent)> listener);
    // Keyboard focus for panels that type: the window's hint, and the focus
    // itself when it becomes focusable.
    void set_focusable(bool focusable);

    // The user's own hide (island_hide, the tray) and show (the tray, a
    // second launch). Showing goes through the foreground rules, which keep
    // the island hidden over a full-screen program or where the overlay mode
    // says so.
    void hide_by_user();
    void show_by_user();
    void toggle_by_user();

    // The shared state, each change under its one lock, and copies of parts
    // of it.
    Guarded<IslandState>& state() { return state_; }
    IslandGeometry geometry() const;
    IslandFlags flags() const;
    std::optional<IslandWindow> window() const;

    // The toolkit's scale, read on the main loop and kept for the threads
    // that lay the island out; a new one takes effect at the next layout.
    void set_toolkit_scale(const ToolkitScale& scale) { toolkit_scale_.set(scale); }
    // The monitors, measured with that scale.
    MonitorList monitors() const;

    ForegroundWatcher& foreground() { return foreground_; }

    // A cursor watch registers while it lives: the commands that change what
    // it acts on while the pointer may rest ask it to look (see
    // CursorWatch::look).
    void add_cursor_watch(CursorWatch& watch);
    void remove_cursor_watch(CursorWatch& watch);

    // island_set_hit_rect, island_track_cursor, island_watch_outside,
    // island_set_focusable, island_reposition, island_hide and
    // foreground_current, acting on this island.
    std::vector<CommandEntry> commands();

private:
    // The shapes last set, so that an unchanged one costs no request.
    struct AppliedShape {
        bool set = false;
        std::optional<InputRect> shape;
        VisibleShape visible;
    };

    void apply_layout(bool force);
    void ask_cursor_watches_to_look();
    void apply_shape(bool force);
    template <class Change>
    void change_drawing(Change change);
    template <class Fn>
    void on_main_with_window(Fn fn) const;

    Guarded<IslandState> state_;
    // Computing and setting happen under its lock: two threads applying at
    // once cannot leave the older shape in force.
    Guarded<AppliedShape> applied_shape_;
    // The layout last applied. Settings are written many times a second
    // while the page mirrors its stores; most writes leave the position
    // alone, and moving the window and redrawing the page for them would
    // stall the main loop.
    Guarded<std::optional<LayoutPlan>> applied_layout_;
    Guarded<ToolkitScale> toolkit_scale_;
    std::function<void(bool)> translucency_listener_;
    // The settings listeners reach the island through this while it lives.
    std::shared_ptr<Island*> self_ = std::make_shared<Island*>(this);
    // The cursor watches following it; asked to look under this lock, so
    // one that has gone is never asked.
    Guarded<std::vector<CursorWatch*>> cursor_watches_;
    // Last: its watcher stops before the state it acts on goes.
    ForegroundWatcher foreground_{*this};
};

// The OS layer of the island window. Window operations (show, hide, place,
// keep_above, set_focusable, focus) run on the main loop; the others on any
// thread, each over that thread's own connection.
namespace island_os {
// The window id of a toolkit window, realizing it; 0 when it has none.
NativeWindow realize(void* toolkit_window);
// Called once on the main loop when the window is adopted: tells the island
// whether the desktop composites and the toolkit's scale, now and on change.
void adopt(const IslandWindow& window, Island& island);
// Stops telling it. Main loop only.
void release(const IslandWindow& window, Island& island);
MonitorList monitors(const ToolkitScale& toolkit);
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
