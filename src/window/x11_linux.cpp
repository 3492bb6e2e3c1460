#include "window/x11_linux.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <mutex>

#include "kernel/guarded.h"

namespace venno::x11 {
namespace {

struct Connection {
    Display* display = nullptr;
    bool tried = false;
    ~Connection();
};

void forget(Display* d);

Connection::~Connection() {
    if (display == nullptr) return;
    forget(display);
    XCloseDisplay(display);
}

// The handler is process-wide and the toolkit has its own: errors on our
// connections are dropped, everything else goes to the handler found before.
struct Handlers {
    std::vector<Display*> ours;
    XErrorHandler previous = nullptr;
};

Guarded<Handlers>& handlers() {
    static Guarded<Handlers> h;
    return h;
}

int on_error(Display* d, XErrorEvent* e) {
    const XErrorHandler previous = handlers().with_locked([&](const Handlers& h) -> XErrorHandler {
        return std::find(h.ours.begin(), h.ours.end(), d) != h.ours.end() ? nullptr : h.previous;
    });
    return previous != nullptr ? previous(d, e) : 0;
}

void forget(Display* d) {
    handlers().with_locked([&](Handlers& h) { std::erase(h.ours, d); });
}

void remember(Display* d) {
    handlers().with_locked([&](Handlers& h) { h.ours.push_back(d); });
}

}  // namespace

void install_error_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        XErrorHandler previous = XSetErrorHandler(on_error);
        handlers().with_locked([&](Handlers& h) { h.previous = previous; });
    });
}

Display* display() {
    thread_local Connection connection;
    if (!connection.tried) {
        connection.tried = true;
        install_error_handler();
        // Connections are opened one at a time: opening touches Xlib's
        // process-wide state, which is unguarded unless XInitThreads ran first.
        static std::mutex opening;
        std::lock_guard lock(opening);
        connection.display = XOpenDisplay(nullptr);
        if (connection.display != nullptr) remember(connection.display);
    }
    return connection.display;
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

std::vector<unsigned long> cardinals(Display* d, Window w, const char* property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, atom(d, property), 0, 1024, False, type, &actual, &format, &count, &after, &data) !=
        Success)
        return out;
    if (data != nullptr && actual == type && format == 32) {
        auto* values = reinterpret_cast<unsigned long*>(data);
        out.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return out;
}

std::optional<unsigned long> cardinal(Display* d, Window w, const char* property, Atom type) {
    auto values = cardinals(d, w, property, type);
    if (values.empty()) return std::nullopt;
    return values.front();
}

std::vector<Atom> atoms(Display* d, Window w, const char* property) {
    auto values = cardinals(d, w, property, XA_ATOM);
    return {values.begin(), values.end()};
}

std::optional<std::string> text(Display* d, Window w, const char* property) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // 2048 units of 32 bits bound a title to 8 KiB.
    if (XGetWindowProperty(d, w, atom(d, property), 0, 2048, False, AnyPropertyType, &actual, &format, &count, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<std::string> out;
    if (data != nullptr && format == 8 && actual != None)
        out = std::string(reinterpret_cast<char*>(data), count);
    if (data != nullptr) XFree(data);
    return out;
}

Window top_level(Display* d, Window w) {
    Window root = DefaultRootWindow(d);
    for (int depth = 0; depth < 64 && w != None; ++depth) {
        Window r = None, parent = None;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &r, &parent, &children, &n)) return None;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == None) return w;
        w = parent;
    }
    return None;
}

}  // namespace venno::x11
