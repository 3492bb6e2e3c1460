#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "window/island_gtk.h"

namespace venno {
namespace {

// GTK measures in its own pixels: X pixels divided by its scale factor.
int gtk_px(GtkWindow* window, std::int64_t physical) {
    const int factor = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
    return static_cast<int>(physical / factor);
}

void keep_above(GtkWindow* window) {
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window)); gdk != nullptr && gtk_widget_get_visible(GTK_WIDGET(window)))
        gdk_window_raise(gdk);
}

}  // namespace

IslandWindowOps gtk_island_ops(GtkWindow* window) {
    IslandWindowOps ops;
    ops.show = [window] {
        // Showing never takes the keyboard from the program in front.
        gtk_window_set_focus_on_map(window, FALSE);
        gtk_widget_show(GTK_WIDGET(window));
    };
    ops.hide = [window] { gtk_widget_hide(GTK_WIDGET(window)); };
    ops.place = [window](const IslandPlacement& p) {
        gtk_window_resize(window, std::max(1, gtk_px(window, p.width)), std::max(1, gtk_px(window, p.height)));
        gtk_window_move(window, gtk_px(window, p.x), gtk_px(window, p.y));
    };
    ops.keep_above = [window] { keep_above(window); };
    ops.set_focusable = [window](bool focusable) { gtk_window_set_accept_focus(window, focusable ? TRUE : FALSE); };
    ops.focus = [window] { gtk_window_present_with_time(window, GDK_CURRENT_TIME); };
    return ops;
}

Result<void> island_attach_gtk(GtkWindow* window) {
    if (window == nullptr) return fail("no se pudo crear la ventana de la isla");
    GtkWidget* widget = GTK_WIDGET(window);
    // The layout sets the size to the monitor's width: the window must follow
    // it even though the user never resizes it.
    gtk_window_set_resizable(window, TRUE);
    gtk_widget_realize(widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return fail("la ventana de la isla no es una ventana X11");
    return island_attach(gdk_x11_window_get_xid(gdk), gtk_island_ops(window));
}

}  // namespace venno
