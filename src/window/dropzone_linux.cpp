/*
 * Runs the drop window on X11 as an XDND drop target. run creates an override-redirect window that
 * advertises XDND version 5, then publishes its id and an eventfd through the atomics it shares
 * with DropZone. It then waits on both the X connection and the eventfd. An eventfd wake reapplies
 * the stored request, either moving, resizing and raising the window or unmapping it. Client
 * messages drive the drag: enter fetches the uri-list at once to decide acceptance, position
 * answers XdndStatus and emits "over", leave clears the drag, and drop fetches again, emits
 * "drop", answers XdndFinished and hides the window.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "window/dropzone.h"
#include "window/x11_linux.h"

namespace venno::dropzone_os {
namespace {

constexpr long kXdndVersion = 5;
// Upper bound on waiting for the source's SelectionNotify; once it passes, the drag counts as
// carrying no files.
constexpr auto kDataWait = std::chrono::milliseconds(1000);

struct Atoms {
    // target names the property on the drop window where the converted selection is delivered.
    Atom aware, enter, position, status, leave, drop, finished, selection, action_copy, uri_list, incr, target;
};

Atoms atoms_of(Display* d) {
    return {x11::atom(d, "XdndAware"),     x11::atom(d, "XdndEnter"),     x11::atom(d, "XdndPosition"),
            x11::atom(d, "XdndStatus"),    x11::atom(d, "XdndLeave"),     x11::atom(d, "XdndDrop"),
            x11::atom(d, "XdndFinished"),  x11::atom(d, "XdndSelection"), x11::atom(d, "XdndActionCopy"),
            x11::atom(d, "text/uri-list"), x11::atom(d, "INCR"),          x11::atom(d, "VENNO_DROP_DATA")};
}

struct Drag {
    Window source = None;
    int x = 0;  // last position, root coordinates
    int y = 0;
    bool accept = false;
};

void send_to_source(Display* d, Window source, Atom type, long l1, long l2, long l3, long l4, Window self) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = source;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    // Every XDND message carries the sender's window in data.l[0], so the source knows which
    // target answered.
    e.xclient.data.l[0] = static_cast<long>(self);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, source, False, NoEventMask, &e);
    XFlush(d);
}

// Asks the drag's source for its file list and waits (boundedly) for it.
// Other events arriving meanwhile stay queued.
std::vector<std::string> fetch_paths(Display* d, Window self, const Atoms& a, Time time) {
    // Clearing the property first leaves only data written for this conversion to be read.
    XDeleteProperty(d, self, a.target);
    XConvertSelection(d, a.selection, a.uri_list, a.target, self, time);
    XFlush(d);
    const auto deadline = std::chrono::steady_clock::now() + kDataWait;
    XEvent e;
    for (;;) {
        // XCheckTypedWindowEvent removes only this window's SelectionNotify, so every other event
        // stays queued for run's loop.
        if (XCheckTypedWindowEvent(d, self, SelectionNotify, &e)) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd pfd{ConnectionNumber(d), POLLIN, 0};
        // poll sleeps until the connection is readable or the deadline passes. XEventsQueued with
        // QueuedAfterReading then moves the received bytes into Xlib's queue, where the next check
        // can see them.
        poll(&pfd, 1, static_cast<int>(left.count()));
        XEventsQueued(d, QueuedAfterReading);
    }
    // A property of None means the source refused the conversion.
    if (e.xselection.property == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> paths;
    // The length is given in 32-bit units, hence the division by 4, and True deletes the property
    // after reading. An INCR reply, a format other than 8 or bytes left over (after > 0) yield no
    // paths, so an oversized list is refused rather than cut short.
    if (XGetWindowProperty(d, self, a.target, 0, static_cast<long>(kMaxDropListBytes / 4), True, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8 && type != a.incr && after == 0)
        paths = paths_from_uri_list(std::string_view(reinterpret_cast<char*>(data), count));
    if (data != nullptr) XFree(data);
    return paths;
}

void apply_request(const DropZone& zone, Display* d, Window w) {
    const DropZoneRequest r = zone.request();
    // A request with zero or negative size is treated as a hide even when show is set.
    if (r.show && r.w > 0 && r.h > 0) {
        XMoveResizeWindow(d, w, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
        // XMapRaised maps the window and puts it at the top of the stacking order in one call.
        XMapRaised(d, w);
    } else {
        XUnmapWindow(d, w);
    }
    XFlush(d);
}

Window create_window(Display* d) {
    const int screen = DefaultScreen(d);
    XVisualInfo info{};
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;  // never framed, never focused
    attrs.background_pixel = 0;
    attrs.border_pixel = 0;
    // The 32-bit visual needs its own colormap and a border pixel, or X rejects the window with
    // BadMatch. Background pixel 0 is used only with that visual, where it has zero alpha.
    unsigned long mask = CWOverrideRedirect | CWBorderPixel;
    Visual* visual = CopyFromParent;
    int depth = CopyFromParent;
    // With a compositor a transparent ARGB window is invisible; without one a
    // window without background keeps showing what lay below it.
    if (XMatchVisualInfo(d, screen, 32, TrueColor, &info)) {
        visual = info.visual;
        depth = 32;
        attrs.colormap = XCreateColormap(d, RootWindow(d, screen), info.visual, AllocNone);
        mask |= CWColormap | CWBackPixel;
    } else {
        attrs.background_pixmap = None;
        mask |= CWBackPixmap;
    }
    // The window is created 1×1 at the origin and unmapped; apply_request later gives it its real
    // place.
    Window w = XCreateWindow(d, RootWindow(d, screen), 0, 0, 1, 1, 0, depth, InputOutput, visual, mask, &attrs);
    if (w == None) return None;
    XStoreName(d, w, "Venno Island Drop");
    Atom dnd_type = x11::atom(d, "_NET_WM_WINDOW_TYPE_DND");
    XChangeProperty(d, w, x11::atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dnd_type), 1);
    return w;
}

}  // namespace

// Adding 1 to the eventfd counter makes it readable and ends run's poll. A negative fd means no
// window or wake-up exists, and the call does nothing.
void wake(const std::atomic<int>& wake_fd) {
    int fd = wake_fd.load();
    if (fd < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(fd, &one, sizeof one);
}

void run(DropZone& zone, WatchControl& control, std::atomic<unsigned long>& window, std::atomic<int>& wake_fd) {
    Display* d = x11::display();
    if (d == nullptr) return;
    const Atoms a = atoms_of(d);
    const Window self = create_window(d);
    if (self == None) return;
    long version = kXdndVersion;
    // XdndAware holding the version is what makes sources treat this window as a drop target.
    XChangeProperty(d, self, a.aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&version), 1);
    // The fd is non-blocking, so the read after poll cannot stall the loop.
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        XDestroyWindow(d, self);
        XFlush(d);
        return;
    }
    // Both values are published only after the window and fd exist, and DropZone::set checks
    // window_ before it wakes.
    wake_fd = fd;
    window = self;
    // The waker lets a stop break the unbounded poll by writing to the same eventfd.
    control.set_waker([&wake_fd] { wake(wake_fd); });
    // A request made before the window existed takes effect now.
    apply_request(zone, d, self);

    Drag drag;
    while (!control.stopping()) {
        XFlush(d);
        // The thread sleeps only when Xlib's queue is empty, because poll would block even though
        // events are already buffered.
        if (XPending(d) == 0) {
            pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {fd, POLLIN, 0}};
            poll(fds, 2, -1);
            if ((fds[1].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto n = read(fd, &count, sizeof count);
                // A stop and a request wake through the same eventfd, so the stop flag is checked
                // before the request is applied.
                if (control.stopping()) break;
                apply_request(zone, d, self);
            }
        }
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            // Only client messages addressed to the drop window are handled; every other event is
            // discarded.
            if (e.type != ClientMessage || e.xclient.window != self) continue;
            const auto& m = e.xclient;
            const Window source = static_cast<Window>(m.data.l[0]);
            if (m.message_type == a.enter) {
                drag = Drag{source};
                // XdndEnter carries no timestamp, so CurrentTime is used. Fetching the paths here,
                // before any drop, lets the position replies decide acceptance.
                auto paths = fetch_paths(d, self, a, CurrentTime);
                drag.accept = !paths.empty();
                zone.store_drag_paths(paths);
                if (drag.accept) {
                    Window root = None, child = None;
                    int wx = 0, wy = 0;
                    unsigned int mask = 0;
                    // Enter carries no coordinates, so the pointer is queried for the root
                    // position.
                    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &drag.x, &drag.y, &wx, &wy, &mask);
                    zone.emit_at("enter", paths, drag.x, drag.y);
                }
            } else if (m.message_type == a.position) {
                drag.source = source;
                // XdndPosition packs the root position into data.l[2], with x in the high 16 bits
                // and y in the low 16 bits. Example: 0x01F40064 gives x 500 and y 100.
                drag.x = static_cast<int>((static_cast<unsigned long>(m.data.l[2]) >> 16) & 0xFFFF);
                drag.y = static_cast<int>(static_cast<unsigned long>(m.data.l[2]) & 0xFFFF);
                const bool accept = !zone.drag_paths().empty();
                // Bit 1: keep sending positions while inside, so "over" follows the cursor.
                send_to_source(d, source, a.status, accept ? 3 : 2, 0, 0, accept ? static_cast<long>(a.action_copy) : 0,
                               self);
                if (accept) zone.emit_at("over", {}, drag.x, drag.y);
            } else if (m.message_type == a.leave) {
                zone.store_drag_paths({});
                drag = Drag{};
                // Leave is emitted directly, without paths and without mapping to island
                // coordinates.
                emit_drop("leave", {}, 0.0, 0.0);
            } else if (m.message_type == a.drop) {
                // The drop's own timestamp in data.l[2] is used for the conversion.
                auto paths = fetch_paths(d, self, a, static_cast<Time>(m.data.l[2]));
                const bool accepted = !paths.empty();
                zone.store_drag_paths({});
                zone.emit_at("drop", paths, drag.x, drag.y);
                // XdndFinished reports success in bit 0 of l1 and names the action performed only
                // when the drop was accepted.
                send_to_source(d, source, a.finished, accepted ? 1 : 0, accepted ? static_cast<long>(a.action_copy) : 0,
                               0, 0, self);
                drag = Drag{};
                // Hidden at once, without waiting for the cursor thread.
                zone.set(DropZoneRequest{});
            }
        }
    }
    // No stop may write to the wake-up once it is closed, and no request
    // may wake a thread that is gone.
    control.set_waker({});
    window = 0;
    wake_fd = -1;
    close(fd);
    XDestroyWindow(d, self);
    XFlush(d);
}

}  // namespace venno::dropzone_os
