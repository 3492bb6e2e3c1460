#include "window/x11_linux.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "kernel/unicode.h"

namespace venno::x11 {
namespace {

// The handler is process-wide and the toolkit has its own: errors on our
// connections are dropped, everything else goes to the handler found before.
// Each of our connections is used by its own thread alone, and Xlib reports
// an error on the thread that reads its reply, so the thread knows its own.
// Plain data that needs no destruction: threads may still meet an X error
// while the process runs its exit handlers.
constinit std::atomic<XErrorHandler> g_previous{nullptr};
thread_local Display* t_own = nullptr;
thread_local std::uint64_t t_errors = 0;

// The stacking order read last, on a thread that follows the root window.
struct KeptStacking {
    Display* display = nullptr;
    std::optional<std::vector<unsigned long>> order;
};
thread_local KeptStacking t_stacking;

struct Connection {
    Display* display = nullptr;
    bool tried = false;
    ~Connection() {
        if (display == nullptr) return;
        XCloseDisplay(display);
        t_own = nullptr;
    }
};

int on_error(Display* d, XErrorEvent* e) {
    if (d != nullptr && d == t_own) {
        ++t_errors;
        return 0;
    }
    const XErrorHandler previous = g_previous.load();
    return previous != nullptr ? previous(d, e) : 0;
}

}  // namespace

void install_error_handler() {
    static std::once_flag once;
    std::call_once(once, [] { g_previous = XSetErrorHandler(on_error); });
}

std::uint64_t errors_seen() { return t_errors; }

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
        t_own = connection.display;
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
    if (data != nullptr && format == 8 && actual != None) out = std::string(reinterpret_cast<char*>(data), count);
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

namespace {
std::vector<unsigned long> read_stacking(Display* d) {
    const Window root = DefaultRootWindow(d);
    auto out = cardinals(d, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (!out.empty()) return out;
    Window root_return = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, root, &root_return, &parent, &children, &count) == 0) return out;
    out.assign(children, children + count);
    if (children != nullptr) XFree(children);
    return out;
}
}  // namespace

std::vector<unsigned long> stacking(Display* d) {
    if (d != t_stacking.display) return read_stacking(d);
    if (!t_stacking.order) t_stacking.order = read_stacking(d);
    return *t_stacking.order;
}

void follow_root(Display* d) {
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask | StructureNotifyMask | SubstructureNotifyMask);
    t_stacking = {d, std::nullopt};
}

void note_root(Display* d, const XEvent& e) {
    if (d != t_stacking.display || e.xany.window != DefaultRootWindow(d)) return;
    switch (e.type) {
        case PropertyNotify:
            // The window manager's list; without one the property stays unset.
            if (e.xproperty.atom == atom(d, "_NET_CLIENT_LIST_STACKING")) t_stacking.order.reset();
            break;
        case CreateNotify:  // new windows go on top
        case DestroyNotify:
        case MapNotify:
        case UnmapNotify:
        case ConfigureNotify:  // restacked
        case ReparentNotify:   // framed or let go by a window manager
        case CirculateNotify: t_stacking.order.reset(); break;
        default: break;
    }
}

std::string window_title(Display* d, Window w) {
    constexpr std::size_t kMaxTitleChars = 511;  // what a 512-unit title buffer holds
    auto name = text(d, w, "_NET_WM_NAME");
    if (!name) {
        // WM_NAME is Latin-1.
        auto legacy = text(d, w, "WM_NAME");
        if (legacy) {
            name.emplace();
            for (unsigned char c : *legacy) {
                if (c < 0x80) {
                    name->push_back(static_cast<char>(c));
                } else {
                    name->push_back(static_cast<char>(0xC0 | (c >> 6)));
                    name->push_back(static_cast<char>(0x80 | (c & 0x3F)));
                }
            }
        }
    }
    return std::string(trim_unicode(utf8_prefix(utf8_lossy(name.value_or("")), kMaxTitleChars)));
}

std::string exe_path_of(std::uint32_t pid) {
    if (pid == 0) return {};
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return {};
    std::string path = target.string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

}  // namespace venno::x11
