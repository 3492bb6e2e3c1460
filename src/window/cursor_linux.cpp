#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "kernel/events.h"
#include "window/cursor.h"
#include "window/island.h"
#include "window/x11_linux.h"

namespace venno::cursor_os {
namespace {

std::uint32_t parent_pid(std::uint32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The command name may hold blanks and parentheses: fields resume after
    // the last ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    std::uint32_t ppid = 0;
    rest >> state >> ppid;
    return ppid;
}

// The window under the pointer as a click target: the island's own frame,
// or the process owning the client inside that frame.
ClickTarget target_under(Display* d, Window child) {
    ClickTarget target;
    if (child == None) {
        target.none = true;
        return target;
    }
    if (auto island = island_window(); island && x11::top_level(d, island->id) == child) {
        target.island = true;
        return target;
    }
    // Frames hold the client deeper down; the client carries the pid.
    Window current = child;
    for (int depth = 0; depth < 8 && current != None; ++depth) {
        if (auto pid = x11::cardinal(d, current, "_NET_WM_PID", XA_CARDINAL)) {
            target.pid = static_cast<std::uint32_t>(*pid);
            return target;
        }
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, current, &root, &parent, &children, &n)) break;
        Window next = None;
        // The client is usually the frame's only (or last) mapped child.
        for (unsigned int i = n; i-- > 0;) {
            XWindowAttributes attrs{};
            if (XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable) {
                next = children[i];
                break;
            }
        }
        if (children != nullptr) XFree(children);
        current = next;
    }
    return target;
}

// A window manager may reset its frame's input region when it frames, maps
// or resizes the island: the region is set again after each of those.
// Reads from the connection only when the last sleep saw data on it, so an
// idle poll costs the pointer query and the sleep alone.
void follow_frame(Display* d, Window& watched, std::pair<int, int>& size, bool readable) {
    auto island = island_window();
    if (!island) return;
    bool again = false;
    if (watched != island->id) {
        // Framed before this thread listened: set it once more now.
        watched = island->id;
        XSelectInput(d, watched, StructureNotifyMask);
        XSync(d, False);
        again = true;
    }
    while (XEventsQueued(d, readable ? QueuedAfterReading : QueuedAlready) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify || e.type == ReparentNotify) again = true;
        if (e.type == ConfigureNotify && std::pair{e.xconfigure.width, e.xconfigure.height} != size) {
            size = {e.xconfigure.width, e.xconfigure.height};
            again = true;
        }
    }
    if (again) reapply_island_style();
}

}  // namespace

void run() {
    CursorTracker tracker(CursorClock::now());
    Display* d = x11::display();
    Window watched = None;
    std::pair<int, int> size{0, 0};
    bool readable = true;
    for (;;) {
        if (d != nullptr) follow_frame(d, watched, size, readable);
        CursorInputs in;
        in.now = CursorClock::now();
        Window child = None;
        if (d != nullptr) {
            Window root = None;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned int mask = 0;
            if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) {
                in.pointer = ScreenPoint{rx, ry};
                in.button_down = (mask & Button1Mask) != 0;
            }
        }
        island_state().with_locked([&](const IslandState& s) {
            in.geometry = s.geometry;
            in.shown = s.shown;
            in.tracking = s.flags.cursor_tracking;
            in.outside_watching = s.flags.outside_watching;
        });

        CursorActions act = cursor_step(tracker, in);
        if (act.hover) {
            island_state().with_locked([&](IslandState& s) { s.flags.click_through = !*act.hover; });
            apply_island_style();
            emit_bool("island://hover", *act.hover);
        }
        if (act.cursor) emit_json("island://cursor", json::array({act.cursor->first, act.cursor->second}));
        if (act.check_outside_click &&
            click_is_outside(target_under(d, child), static_cast<std::uint32_t>(getpid()), parent_pid))
            emit_event("island://outside-click");
        if (act.drop_zone) set_drop_zone(*act.drop_zone);
        if (d == nullptr) {
            std::this_thread::sleep_for(act.sleep);
            continue;
        }
        // Sleeps until the next poll, or until the island is framed, mapped
        // or resized, so its input region follows at once.
        readable = XEventsQueued(d, QueuedAlready) > 0;
        if (!readable) {
            pollfd pfd{ConnectionNumber(d), POLLIN, 0};
            readable = poll(&pfd, 1, static_cast<int>(act.sleep.count())) > 0;
        }
    }
}

}  // namespace venno::cursor_os
