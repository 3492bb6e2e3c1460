/*
 * Hides, shows and places the island window with GTK. Each call looks the window up again by its
 * configured label, and the user's own hide is one atomic flag that placement, toggling and
 * showing all read or set.
 */
#include <gtk/gtk.h>

#include <atomic>

#include "lib/island_hooks.h"
#include "shell/config.h"
#include "shell/shell.h"

namespace venno {
namespace {

std::atomic<bool> g_user_hidden{false};

GtkWindow* island() { return find_window(app_config().window.label); }

void show() {
    // A window not found yet makes show and hide do nothing.
    if (GtkWindow* win = island()) {
        gtk_widget_show(GTK_WIDGET(win));
        gtk_window_set_keep_above(win, TRUE);
    }
}

void hide() {
    if (GtkWindow* win = island()) gtk_widget_hide(GTK_WIDGET(win));
}

}  // namespace

// Centers the window horizontally on the primary monitor, or else the first one, at its top edge:
// a monitor at x 0 that is 1920 wide and a window 400 wide give x 760. With no window or no
// monitor, nothing moves.
void island_layout() {
    GtkWindow* win = island();
    if (win == nullptr) return;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(win));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int width = static_cast<int>(app_config().window.width);
    gtk_window_move(win, area.x + (area.width - width) / 2, area.y);
}

void island_place_and_show() {
    island_layout();
    // A user's hide outlasts placement: the window is moved but stays hidden.
    if (!g_user_hidden.load()) show();
}

bool island_user_hidden() { return g_user_hidden.load(); }

void island_toggle_by_user() {
    if (!g_user_hidden.load()) {
        g_user_hidden.store(true);
        hide();
    } else {
        island_show_by_user();
    }
}

void island_show_by_user() {
    g_user_hidden.store(false);
    show();
}

}  // namespace venno
