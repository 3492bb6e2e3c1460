// The island window on X11. A window GTK owns is shown, hidden, placed,
// stacked and focused through GTK, which re-asserts its own idea of these at
// every map; a plain window (no toolkit) through Xlib. The input shape,
// monitors and stacking order are read and set with Xlib on the calling
// thread's own connection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "window/island.h"
#include "window/x11_linux.h"

namespace venno::island_os {
namespace {

constexpr double kReferenceDpi = 96.0;

GtkWindow* gtk_of(const IslandWindow& window) { return static_cast<GtkWindow*>(window.toolkit); }

// GTK's integer scale factor (GDK_SCALE or the desktop's), and the zoom
// WebKitGTK gives the page for GTK's font resolution (gtk-xft-dpi, 96 being
// 1). Read on the main loop, where GTK lives.
void read_toolkit_scale(GtkWidget* widget, Island& island) {
    int xft_dpi = 0;
    g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xft_dpi, nullptr);
    ToolkitScale scale;
    scale.known = true;
    scale.factor = static_cast<std::uint32_t>(std::max(1, gtk_widget_get_scale_factor(widget)));
    if (xft_dpi > 0) scale.dpi = xft_dpi / 1024.0;
    island.set_toolkit_scale(scale);
}

// Without a toolkit: desktops publish one resolution for the whole screen as
// Xft.dpi (96 being 1.0).
double xft_dpi(Display* d) {
    const char* resources = XResourceManagerString(d);
    if (resources == nullptr) return kReferenceDpi;
    const char* key = std::strstr(resources, "Xft.dpi:");
    if (key == nullptr) return kReferenceDpi;
    const double dpi = std::strtod(key + std::strlen("Xft.dpi:"), nullptr);
    return dpi >= 24.0 && dpi <= 960.0 ? dpi : kReferenceDpi;
}

void send_wm_state(Display* d, Window w, long action, const char* first, const char* second) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = x11::atom(d, "_NET_WM_STATE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = action;
    e.xclient.data.l[1] = static_cast<long>(x11::atom(d, first));
    e.xclient.data.l[2] = second != nullptr ? static_cast<long>(x11::atom(d, second)) : 0;
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

bool is_mapped(Display* d, Window w) {
    XWindowAttributes attrs{};
    return XGetWindowAttributes(d, w, &attrs) && attrs.map_state != IsUnmapped;
}

void x_keep_above(Display* d, Window window) {
    if (is_mapped(d, window)) {
        send_wm_state(d, window, 1, "_NET_WM_STATE_ABOVE", nullptr);
        send_wm_state(d, window, 1, "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER");
        XRaiseWindow(d, window);
    } else {
        // Read by the window manager when the window is mapped.
        Atom states[] = {x11::atom(d, "_NET_WM_STATE_ABOVE"), x11::atom(d, "_NET_WM_STATE_SKIP_TASKBAR"),
                         x11::atom(d, "_NET_WM_STATE_SKIP_PAGER")};
        XChangeProperty(d, window, x11::atom(d, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states), 3);
    }
    XFlush(d);
}

void x_place(Display* d, Window window, const IslandPlacement& p) {
    // The window manager must take the position as the client area's own.
    if (XSizeHints* hints = XAllocSizeHints()) {
        hints->flags = USPosition | USSize | PWinGravity;
        hints->x = p.x;
        hints->y = p.y;
        hints->width = static_cast<int>(p.width);
        hints->height = static_cast<int>(p.height);
        hints->win_gravity = StaticGravity;
        XSetWMNormalHints(d, window, hints);
        XFree(hints);
    }
    XMoveResizeWindow(d, window, p.x, p.y, p.width, p.height);
    XFlush(d);
}

void x_set_focusable(Display* d, Window window, bool focusable) {
    XWMHints* hints = XGetWMHints(d, window);
    XWMHints fresh{};
    XWMHints* h = hints != nullptr ? hints : &fresh;
    h->flags |= InputHint;
    h->input = focusable ? True : False;
    XSetWMHints(d, window, h);
    if (hints != nullptr) XFree(hints);
    XFlush(d);
}

void x_focus(Display* d, Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = x11::atom(d, "_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // from an application
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

// A rectangle in X's 16-bit fields.
XRectangle x_rect(const InputRect& r) {
    auto clamp16 = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::clamp(v, lo, hi); };
    return XRectangle{static_cast<short>(clamp16(r.x, -32768, 32767)), static_cast<short>(clamp16(r.y, -32768, 32767)),
                      static_cast<unsigned short>(clamp16(r.width, 0, 65535)),
                      static_cast<unsigned short>(clamp16(r.height, 0, 65535))};
}

// A shape of X's own: no rectangle for none (or an empty one), else the one.
int x_rects(const std::optional<InputRect>& shape, XRectangle& rect) {
    if (!shape || shape->width == 0 || shape->height == 0) return 0;
    rect = x_rect(*shape);
    return 1;
}

// A compositing manager holds the screen's _NET_WM_CM_S selection.
bool desktop_composites(Display* d) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
    return XGetSelectionOwner(d, x11::atom(d, name.c_str())) != None;
}

// GTK measures in its own units: device px divided by its scale factor.
int gtk_units(GtkWindow* window, std::int64_t device_px) {
    const int factor = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
    return static_cast<int>(device_px / factor);
}

}  // namespace

NativeWindow realize(void* toolkit_window) {
    GtkWindow* window = static_cast<GtkWindow*>(toolkit_window);
    GtkWidget* widget = GTK_WIDGET(window);
    // The layout sets the size to fit the monitor: the window must follow it
    // even though the user never resizes it.
    gtk_window_set_resizable(window, TRUE);
    gtk_widget_realize(widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return 0;
    return gdk_x11_window_get_xid(gdk);
}

void adopt(const IslandWindow& window, Island& island) {
    GtkWindow* gtk = gtk_of(window);
    if (gtk == nullptr) {
        if (Display* d = x11::display()) island.set_composited(desktop_composites(d));
        return;
    }
    GtkWidget* widget = GTK_WIDGET(gtk);
    // Held until release: the window may be closed (and destroyed) before
    // the island goes, and its handlers must still be found then.
    g_object_ref(gtk);
    // A compositor may start or stop while the island runs.
    GdkScreen* screen = gtk_widget_get_screen(widget);
    island.set_composited(gdk_screen_is_composited(screen));
    g_signal_connect(screen, "composited-changed", G_CALLBACK(+[](GdkScreen* s, gpointer island) {
                         static_cast<Island*>(island)->set_composited(gdk_screen_is_composited(s));
                     }),
                     &island);
    read_toolkit_scale(widget, island);
    // A new scale takes effect at the next layout, as a new monitor does.
    auto changed = +[](GObject*, GParamSpec*, gpointer island) {
        auto* owner = static_cast<Island*>(island);
        if (auto w = owner->window(); w && w->toolkit != nullptr) read_toolkit_scale(GTK_WIDGET(w->toolkit), *owner);
    };
    g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(changed), &island);
    g_signal_connect(gtk_settings_get_default(), "notify::gtk-xft-dpi", G_CALLBACK(changed), &island);
}

void release(const IslandWindow& window, Island& island) {
    GtkWindow* gtk = gtk_of(window);
    if (gtk == nullptr) return;
    GtkWidget* widget = GTK_WIDGET(gtk);
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(widget), &island);
    g_signal_handlers_disconnect_by_data(widget, &island);
    g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), &island);
    g_object_unref(gtk);
}

MonitorList monitors(const ToolkitScale& toolkit) {
    MonitorList list;
    Display* d = x11::display();
    if (d == nullptr) return list;
    const double dpi = toolkit.known ? toolkit.dpi : xft_dpi(d);
    const double scale = toolkit.factor * dpi / kReferenceDpi;
    auto add = [&](std::int32_t x, std::int32_t y, int width, int height) {
        list.monitors.push_back(
            {x, y, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), scale, toolkit.factor});
    };
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
    for (int i = 0; info != nullptr && i < count; ++i) {
        if (info[i].width <= 0 || info[i].height <= 0) continue;
        if (info[i].primary) list.primary = list.monitors.size();
        add(info[i].x, info[i].y, info[i].width, info[i].height);
    }
    if (info != nullptr) XRRFreeMonitors(info);
    if (list.monitors.empty()) {
        // No RandR: the whole screen is one monitor.
        Screen* screen = DefaultScreenOfDisplay(d);
        add(0, 0, WidthOfScreen(screen), HeightOfScreen(screen));
        list.primary = 0;
    }
    return list;
}

void set_input_shape(const IslandWindow& window, const std::optional<InputRect>& shape) {
    Display* d = x11::display();
    if (d == nullptr) return;
    XRectangle rect{};
    const int count = x_rects(shape, rect);
    XShapeCombineRectangles(d, window.id, ShapeInput, 0, 0, &rect, count, ShapeSet, Unsorted);
    // Window managers that frame the island do not all carry its input
    // shape over to the frame (openbox reads an empty one as "no shape"), so
    // the frame gets the same shape, shifted by where the island sits in it.
    const Window frame = x11::top_level(d, window.id);
    if (frame != None && frame != window.id) {
        int fx = 0, fy = 0;
        Window child = None;
        if (XTranslateCoordinates(d, window.id, frame, 0, 0, &fx, &fy, &child))
            XShapeCombineRectangles(d, frame, ShapeInput, fx, fy, &rect, count, ShapeSet, Unsorted);
    }
    XFlush(d);
}

void set_visible_shape(const IslandWindow& window, const VisibleShape& shape) {
    Display* d = x11::display();
    if (d == nullptr) return;
    // The window manager gives its frame the same bounding shape.
    if (shape.whole) {
        XShapeCombineMask(d, window.id, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
        std::vector<XRectangle> rects;
        rects.reserve(shape.parts.size());
        for (const InputRect& part : shape.parts)
            if (part.width > 0 && part.height > 0) rects.push_back(x_rect(part));
        XShapeCombineRectangles(d, window.id, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                                ShapeSet, Unsorted);
    }
    XFlush(d);
}

void show(const IslandWindow& window) {
    if (GtkWindow* gtk = gtk_of(window)) {
        // Showing never takes the keyboard from the program in front.
        gtk_window_set_focus_on_map(gtk, FALSE);
        gtk_widget_show(GTK_WIDGET(gtk));
        return;
    }
    if (Display* d = x11::display()) {
        XMapWindow(d, window.id);
        XFlush(d);
    }
}

void hide(const IslandWindow& window) {
    if (GtkWindow* gtk = gtk_of(window)) {
        gtk_widget_hide(GTK_WIDGET(gtk));
        return;
    }
    if (Display* d = x11::display()) {
        XWithdrawWindow(d, window.id, DefaultScreen(d));
        XFlush(d);
    }
}

void place(const IslandWindow& window, const IslandPlacement& p) {
    if (p.width == 0 || p.height == 0) return;
    if (GtkWindow* gtk = gtk_of(window)) {
        const int width = std::max(1, gtk_units(gtk, p.width));
        const int height = std::max(1, gtk_units(gtk, p.height));
        // The size asked for is also the least the window may take: nothing
        // else may hold it wider than its monitor.
        gtk_widget_set_size_request(GTK_WIDGET(gtk), width, height);
        gtk_window_resize(gtk, width, height);
        gtk_window_move(gtk, gtk_units(gtk, p.x), gtk_units(gtk, p.y));
        return;
    }
    if (Display* d = x11::display()) x_place(d, window.id, p);
}

void keep_above(const IslandWindow& window) {
    if (GtkWindow* gtk = gtk_of(window)) {
        gtk_window_set_keep_above(gtk, TRUE);
        gtk_window_set_skip_taskbar_hint(gtk, TRUE);
        gtk_window_set_skip_pager_hint(gtk, TRUE);
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gtk));
        if (gdk != nullptr && gtk_widget_get_visible(GTK_WIDGET(gtk))) gdk_window_raise(gdk);
        return;
    }
    if (Display* d = x11::display()) x_keep_above(d, window.id);
}

bool on_top(const IslandWindow& window) {
    Display* d = x11::display();
    if (d == nullptr) return false;
    // Without a window manager the server's own order counts, hidden windows
    // too: raising the island over them once costs less than asking after
    // each of them on every evaluation.
    const auto stacking = x11::stacking(d);
    return !stacking.empty() && stacking.back() == window.id;
}

void set_focusable(const IslandWindow& window, bool focusable) {
    if (GtkWindow* gtk = gtk_of(window)) {
        gtk_window_set_accept_focus(gtk, focusable ? TRUE : FALSE);
        return;
    }
    if (Display* d = x11::display()) x_set_focusable(d, window.id, focusable);
}

void focus(const IslandWindow& window) {
    if (GtkWindow* gtk = gtk_of(window)) {
        gtk_window_present_with_time(gtk, GDK_CURRENT_TIME);
        return;
    }
    if (Display* d = x11::display()) x_focus(d, window.id);
}

}  // namespace venno::island_os
