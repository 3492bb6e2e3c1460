#pragma once
// X helpers of the window tests: the test's own connection, windows to play
// the parts of other programs, and xdotool for the real pointer. Include it
// last: Xlib's macros (None, Bool, Status) clash with names in other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace venno::xtest {

using namespace std::chrono_literals;

inline void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The test's own connection to the server.
struct X {
    Display* d = XOpenDisplay(nullptr);
    Window root = d != nullptr ? DefaultRootWindow(d) : None;

    Atom atom(const char* name) const { return XInternAtom(d, name, False); }

    // Called on every round of a wait (a test with a toolkit runs its loop).
    std::function<void()> idle;

    // Waits, woken by X events, until pred holds; every event also goes to
    // on_event. Bounded so a broken build fails instead of hanging.
    bool wait(const std::function<bool()>& pred, std::chrono::milliseconds limit = 30s,
              const std::function<void(XEvent&)>& on_event = {}) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (idle) idle();
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (on_event) on_event(e);
            }
            if (pred()) return true;
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd pfd{ConnectionNumber(d), POLLIN, 0};
            // Also re-checks now and then: some conditions change without an
            // event reaching this connection.
            poll(&pfd, 1, static_cast<int>(std::min<long>(left.count(), 50)));
        }
    }

    // Moves the pointer as a mouse does: the server reports it as device
    // motion to whoever listens for that (xdotool's mousemove warps instead).
    void move_pointer(int x, int y) const {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XSync(d, False);
    }

    bool has_property(Window w, const char* name) const {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = XGetWindowProperty(d, w, atom(name), 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                                        &data) == Success &&
                     type != None;
        if (data != nullptr) XFree(data);
        return found;
    }

    // The top-level window that gets the pointer's events where it is now.
    Window pointer_window() const {
        Window r = None, child = None;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(d, root, &r, &child, &rx, &ry, &wx, &wy, &mask);
        return child;
    }

    Window active() const {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        Window w = None;
        if (XGetWindowProperty(d, root, atom("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                               &data) == Success &&
            data != nullptr && n == 1)
            w = *reinterpret_cast<Window*>(data);
        if (data != nullptr) XFree(data);
        return w;
    }

    bool viewable(Window w) const {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }

    std::pair<int, int> origin(Window w) const {
        int x = 0, y = 0;
        Window child = None;
        XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
        return {x, y};
    }

    Window window(int x, int y, int w, int h, bool argb, bool own_pid, const char* title) const {
        XSetWindowAttributes attrs{};
        unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask;
        attrs.background_pixel = 0x80406080;
        attrs.event_mask = StructureNotifyMask | ButtonPressMask | PropertyChangeMask;
        Visual* visual = CopyFromParent;
        int depth = CopyFromParent;
        XVisualInfo info{};
        if (argb && XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &info)) {
            visual = info.visual;
            depth = 32;
            attrs.colormap = XCreateColormap(d, root, visual, AllocNone);
            mask |= CWColormap;
        }
        Window win = XCreateWindow(d, root, x, y, w, h, 0, depth, InputOutput, visual, mask, &attrs);
        XStoreName(d, win, title);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = w;
        hints.height = h;
        XSetWMNormalHints(d, win, &hints);
        if (own_pid) {
            long pid = getpid();
            XChangeProperty(d, win, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&pid), 1);
        }
        XFlush(d);
        return win;
    }

    void undecorated(Window w) const {
        long hints[5] = {2, 0, 0, 0, 0};  // decorations: none
        XChangeProperty(d, w, atom("_MOTIF_WM_HINTS"), atom("_MOTIF_WM_HINTS"), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(hints), 5);
    }

    // Brings a new window to the front the way a task bar would, once the
    // window manager has framed it.
    void activate(Window w) const {
        wait([&] { return viewable(w); });
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d);
    }

    void fullscreen(Window w, bool on) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom("_NET_WM_STATE");
        e.xclient.format = 32;
        e.xclient.data.l[0] = on ? 1 : 0;
        e.xclient.data.l[1] = static_cast<long>(atom("_NET_WM_STATE_FULLSCREEN"));
        e.xclient.data.l[3] = 1;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d);
    }

    // A monitor of RandR's own list (the server's outputs stay as they are);
    // answers its place in the list of active monitors, as the island
    // numbers them (-1 if it is not there).
    int add_monitor(const char* name, int x, int width, int height, int y = 0) const {
        XRRMonitorInfo* m = XRRAllocateMonitor(d, 0);
        m->name = atom(name);
        m->x = x;
        m->y = y;
        m->width = width;
        m->height = height;
        m->mwidth = width * 254 / 960;  // about 96 px an inch
        m->mheight = height * 254 / 960;
        XRRSetMonitor(d, root, m);
        XRRFreeMonitors(m);
        XSync(d, False);
        int count = 0, index = -1;
        XRRMonitorInfo* list = XRRGetMonitors(d, root, True, &count);
        for (int i = 0; list != nullptr && i < count; ++i)
            if (list[i].x == x && list[i].y == y && list[i].width == width) index = i;
        if (list != nullptr) XRRFreeMonitors(list);
        return index;
    }
    void remove_monitor(const char* name) const {
        XRRDeleteMonitor(d, root, atom(name));
        XSync(d, False);
    }

    // The window manager announces itself on the root window early, but maps
    // asked for while it still starts up can be lost: a probe window is
    // mapped again until it comes back framed.
    bool wait_for_window_manager() {
        XSelectInput(d, root, PropertyChangeMask | SubstructureNotifyMask);
        if (!wait([&] { return has_property(root, "_NET_SUPPORTING_WM_CHECK"); }, 20s)) return false;
        Window probe = window(0, 0, 10, 10, false, false, "probe");
        bool framed = false;
        auto note = [&](XEvent& e) {
            if (e.type == ReparentNotify && e.xreparent.window == probe && e.xreparent.parent != root) framed = true;
        };
        for (int attempt = 0; attempt < 100 && !framed; ++attempt) {
            XUnmapWindow(d, probe);
            XMapWindow(d, probe);
            XFlush(d);
            wait([&] { return framed; }, 200ms, note);
        }
        XDestroyWindow(d, probe);
        XFlush(d);
        return framed;
    }
};

}  // namespace venno::xtest
