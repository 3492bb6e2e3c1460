#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <cstdlib>
#include <cstring>

#include "window/island.h"
#include "window/x11_linux.h"

namespace venno::island_os {
namespace {

// X has no per-monitor scale; desktops publish one for the whole screen as
// Xft.dpi (96 being 1.0), which toolkits follow.
double screen_scale(Display* d) {
    const char* resources = XResourceManagerString(d);
    if (resources == nullptr) return 1.0;
    const char* key = std::strstr(resources, "Xft.dpi:");
    if (key == nullptr) return 1.0;
    double dpi = std::strtod(key + std::strlen("Xft.dpi:"), nullptr);
    if (!(dpi >= 24.0 && dpi <= 960.0)) return 1.0;
    return dpi / 96.0;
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

}  // namespace

MonitorList monitors() {
    MonitorList list;
    Display* d = x11::display();
    if (d == nullptr) return list;
    const double scale = screen_scale(d);
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
    for (int i = 0; info != nullptr && i < count; ++i) {
        if (info[i].width <= 0 || info[i].height <= 0) continue;
        if (info[i].primary) list.primary = list.monitors.size();
        list.monitors.push_back({info[i].x, info[i].y, static_cast<std::uint32_t>(info[i].width),
                                 static_cast<std::uint32_t>(info[i].height), scale});
    }
    if (info != nullptr) XRRFreeMonitors(info);
    if (list.monitors.empty()) {
        // No RandR: the whole screen is one monitor.
        Screen* screen = DefaultScreenOfDisplay(d);
        list.monitors.push_back({0, 0, static_cast<std::uint32_t>(WidthOfScreen(screen)),
                                 static_cast<std::uint32_t>(HeightOfScreen(screen)), scale});
        list.primary = 0;
    }
    return list;
}

void set_input_region(NativeWindow window, const std::optional<InputRegion>& region) {
    Display* d = x11::display();
    if (d == nullptr) return;
    XRectangle rect{};
    int count = 0;
    if (region && region->width > 0 && region->height > 0) {
        auto clamp16 = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo ? lo : v > hi ? hi : v; };
        rect.x = static_cast<short>(clamp16(region->x, -32768, 32767));
        rect.y = static_cast<short>(clamp16(region->y, -32768, 32767));
        rect.width = static_cast<unsigned short>(clamp16(region->width, 0, 65535));
        rect.height = static_cast<unsigned short>(clamp16(region->height, 0, 65535));
        count = 1;
    }
    XShapeCombineRectangles(d, window, ShapeInput, 0, 0, &rect, count, ShapeSet, Unsorted);
    // Window managers that frame the island do not all carry its input
    // region over to the frame (openbox reads an empty one as "no shape"), so
    // the frame gets the same region, shifted by where the island sits in it.
    const Window frame = x11::top_level(d, window);
    if (frame != None && frame != window) {
        int fx = 0, fy = 0;
        Window child = None;
        if (XTranslateCoordinates(d, window, frame, 0, 0, &fx, &fy, &child))
            XShapeCombineRectangles(d, frame, ShapeInput, fx, fy, &rect, count, ShapeSet, Unsorted);
    }
    XFlush(d);
}

void show(NativeWindow window) {
    Display* d = x11::display();
    if (d == nullptr) return;
    XMapWindow(d, window);
    XFlush(d);
}

void hide(NativeWindow window) {
    Display* d = x11::display();
    if (d == nullptr) return;
    XWithdrawWindow(d, window, DefaultScreen(d));
    XFlush(d);
}

void place(NativeWindow window, const IslandPlacement& p) {
    Display* d = x11::display();
    if (d == nullptr || p.width == 0 || p.height == 0) return;
    // The window manager must take the position as the client area's own.
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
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

void keep_above(NativeWindow window) {
    Display* d = x11::display();
    if (d == nullptr) return;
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

bool on_top(NativeWindow window) {
    Display* d = x11::display();
    if (d == nullptr) return false;
    const auto stacking = x11::cardinals(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return !stacking.empty() && stacking.back() == window;
}

void set_focusable(NativeWindow window, bool focusable) {
    Display* d = x11::display();
    if (d == nullptr) return;
    XWMHints* hints = XGetWMHints(d, window);
    XWMHints fresh{};
    XWMHints* h = hints != nullptr ? hints : &fresh;
    h->flags |= InputHint;
    h->input = focusable ? True : False;
    XSetWMHints(d, window, h);
    if (hints != nullptr) XFree(hints);
    XFlush(d);
}

void focus(NativeWindow window) {
    Display* d = x11::display();
    if (d == nullptr) return;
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

}  // namespace venno::island_os
