#pragma once
// The island's shared state. Its owner, the Island (window/island.h), keeps
// it under one lock; the commands, the cursor thread, the tray and the
// foreground rules all read and change it there.
#include <optional>

#include "window/island_layout.h"

namespace venno {

// An X11 window id (XID), kept as a plain integer so callers need no Xlib.
using NativeWindow = unsigned long;

// The adopted island window: its id, and the toolkit's own window object
// when a toolkit owns it (on Linux a GtkWindow*; null for a plain window).
struct IslandWindow {
    NativeWindow id = 0;
    void* toolkit = nullptr;
    bool operator==(const IslandWindow&) const = default;
};

struct IslandFlags {
    bool user_hidden = false;       // island_hide, the tray; cleared by the tray and a second launch
    bool focusable = false;         // island_set_focusable
    bool click_through = true;      // the cursor thread: false while hovered
    bool cursor_tracking = false;   // island_track_cursor
    bool outside_watching = false;  // island_watch_outside
    // island_watch_outside: the open view takes files dropped on it, so a
    // press outside counts only once released (window/cursor.h).
    bool outside_takes_drops = false;
    bool operator==(const IslandFlags&) const = default;
};

struct IslandState {
    std::optional<IslandWindow> window;  // set once, by island_attach
    IslandGeometry geometry;
    // What the page draws solid, part by part, when it says (island_set_hit_rect).
    std::optional<Outline> outline;
    IslandFlags flags;
    // Shown as last asked (the foreground rules, the user's hide); the
    // window is created hidden.
    bool shown = false;
    // The desktop composites translucent windows (the OS layer tells).
    bool composited = true;
    // The web view draws each frame afresh where the page is transparent.
    bool page_translucent = true;
};

}  // namespace venno
