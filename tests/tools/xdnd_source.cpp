// Drags files onto whatever XDND-aware window lies under the pointer, as a
// separate X client would: the end-to-end tests use it to drop real files on
// the running island.
//
//   xdnd_source [--hold] [--pid PID --name NAME] X Y FILE...
//
// X, Y: the screen point reported in every position message (the pointer
// itself is placed by the caller, with the button held). Waits, boundedly,
// for the target: a mapped XDND-aware window named NAME made by process PID
// (several islands may share one display, each with its own drop window at the
// same place, above its own aware main window), or without them the aware
// window under the pointer. Then enters,
// moves, waits for the status, drops, answers the data request and waits for
// the finish.
// With --hold it prints "over accepted=A" once the status came and drops only
// after a line arrives on its standard input (the caller looks at the target
// mid-drag meanwhile). Prints one line "accepted=A finished=F requests=N target=0x..."; exits 0
// only when the drop was accepted and finished successfully.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

// Last: Xlib's macros clash with names in other headers.
#include "support/xdnd_source.h"
#include <X11/extensions/XRes.h>

namespace {

using Clock = std::chrono::steady_clock;
// A sanitized island on a loaded machine may take half a minute to show its
// drop window; the tests wait two minutes for the drag to hover, so the tool
// gives up well within that and still says why.
constexpr auto kWait = std::chrono::seconds(90);

std::string file_uri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Pumps events into the source until pred holds or the time is up.
bool pump_until(venno::xdnd::Source& source, const std::function<bool()>& pred) {
    const auto deadline = Clock::now() + kWait;
    for (;;) {
        while (XPending(source.d) > 0) {
            XEvent e;
            XNextEvent(source.d, &e);
            source.handle(e);
        }
        if (pred()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        // Also re-checks now and then: a window mapped by another client
        // sends nothing to this one.
        pollfd pfd{ConnectionNumber(source.d), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(left < 50 ? left : 50));
    }
}

bool xdnd_aware(Display* d, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const bool aware = XGetWindowProperty(d, w, XInternAtom(d, "XdndAware", False), 0, 1, False, AnyPropertyType, &type,
                                          &format, &n, &after, &data) == Success &&
                       type != None && n == 1;
    if (data != nullptr) XFree(data);
    return aware;
}

// The top-level window under the pointer when it accepts XDND.
Window aware_window_under_pointer(Display* d) {
    Window root = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return child != None && xdnd_aware(d, child) ? child : None;
}

// The process that made w, or -1 when the server cannot tell.
long owner_pid(Display* d, XID w) {
    XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    long pid = -1;
    if (XResQueryClientIds(d, 1, &spec, &count, &values) == Success) {
        for (long i = 0; i < count; ++i)
            if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID) pid = XResGetClientPid(&values[i]);
        XResClientIdsDestroy(count, values);
    }
    return pid;
}

std::string name_of(Display* d, Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(d, w, &name) != 0 && name != nullptr) out = name;
    if (name != nullptr) XFree(name);
    return out;
}

// A mapped, aware top-level window of that name made by process pid.
Window aware_window_of(Display* d, long pid, const std::string& name) {
    Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    Window found = None;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) == 0) return None;
    // Top-most first.
    for (unsigned int i = n; i-- > 0 && found == None;) {
        XWindowAttributes attrs{};
        if (XGetWindowAttributes(d, children[i], &attrs) != 0 && attrs.map_state == IsViewable &&
            xdnd_aware(d, children[i]) && name_of(d, children[i]) == name && owner_pid(d, children[i]) == pid)
            found = children[i];
    }
    if (children != nullptr) XFree(children);
    return found;
}

// What became of the windows of that name made by process pid, for a target
// that never appeared: none, or each one's state.
std::string windows_named(Display* d, long pid, const std::string& name) {
    Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    std::string out;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) == 0) return "no window tree";
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes attrs{};
        if (name_of(d, children[i]) != name || owner_pid(d, children[i]) != pid) continue;
        const bool viewable = XGetWindowAttributes(d, children[i], &attrs) != 0 && attrs.map_state == IsViewable;
        char line[128];
        std::snprintf(line, sizeof line, "%s0x%lx %s%s", out.empty() ? "" : ", ", children[i],
                      viewable ? "viewable" : "not viewable", xdnd_aware(d, children[i]) ? "" : ", not aware");
        out += line;
    }
    if (children != nullptr) XFree(children);
    return out.empty() ? "no window of that name" : out;
}

// Waits, boundedly, for a line on the standard input.
bool read_line() {
    const auto deadline = Clock::now() + 3 * kWait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd pfd{0, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
        char c = 0;
        if (read(0, &c, 1) != 1) return false;
        if (c == '\n') return true;
    }
}

int fail(const char* what) {
    std::fprintf(stderr, "xdnd_source: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    bool hold = false;
    if (argc > 1 && std::string(argv[1]) == "--hold") {
        hold = true;
        arg = 2;
    }
    long pid = 0;
    std::string name;
    if (argc - arg > 3 && std::string(argv[arg]) == "--pid" && std::string(argv[arg + 2]) == "--name") {
        pid = std::atol(argv[arg + 1]);
        name = argv[arg + 3];
        arg += 4;
    }
    if (argc - arg < 3) return fail("usage: xdnd_source [--hold] [--pid PID --name NAME] X Y FILE...");
    const int x = std::atoi(argv[arg]);
    const int y = std::atoi(argv[arg + 1]);
    std::string list;
    for (int i = arg + 2; i < argc; ++i) list += file_uri(argv[i]) + "\r\n";

    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return fail("cannot open the display");
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    Window self = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                CWOverrideRedirect, &attrs);
    venno::xdnd::Source source(d, self, list, "text/uri-list");
    if (!source.owns_selection()) return fail("cannot own the drag selection");

    Window target = None;
    const auto find = [&] { return pid > 0 ? aware_window_of(d, pid, name) : aware_window_under_pointer(d); };
    if (!pump_until(source, [&] { return (target = find()) != None; })) {
        if (pid > 0) std::fprintf(stderr, "xdnd_source: %s\n", windows_named(d, pid, name).c_str());
        return fail("no XDND-aware window of the target appeared");
    }
    source.enter(target);
    source.position(target, x, y);
    if (!pump_until(source, [&] { return source.status; })) return fail("the target sent no status");
    if (hold) {
        std::printf("over accepted=%d\n", source.accepted ? 1 : 0);
        std::fflush(stdout);
        if (!read_line()) return fail("no go-ahead to drop");
    }
    if (source.accepted) {
        source.drop(target);
        if (!pump_until(source, [&] { return source.finished; })) return fail("the target never finished the drop");
    } else {
        source.leave(target);
    }
    std::printf("accepted=%d finished=%d requests=%d target=0x%lx\n", source.accepted ? 1 : 0,
                source.finished_ok ? 1 : 0, source.requests, static_cast<unsigned long>(target));
    std::fflush(stdout);
    XDestroyWindow(d, self);
    XCloseDisplay(d);
    return source.accepted && source.finished_ok ? 0 : 2;
}
