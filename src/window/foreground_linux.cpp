#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "kernel/fd.h"
#include "kernel/unicode.h"
#include "window/foreground.h"
#include "window/island.h"
#include "window/x11_linux.h"

namespace venno::foreground_os {
namespace {

// Changes that come in bursts (moves, restacking, monitors) are looked at
// no more often than this.
constexpr auto kTick = std::chrono::milliseconds(1500);
constexpr int kStopCheck = 100;  // ms

// What the watch thread read of the server, kept until an event on its
// connection says it may have changed: a check with nothing changed asks
// the server nothing. Other threads read afresh every time.
struct WindowReading {
    std::optional<unsigned long> pid;
    std::string title;
    std::vector<Atom> types;
    std::vector<Atom> states;
    std::optional<unsigned long> bypass_compositor;
};
struct Rect {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Kept {
    std::optional<Window> active;
    // About the watched window.
    std::optional<WindowReading> window;
    std::optional<std::optional<Rect>> place;  // on the root; none when unknown
    std::optional<MonitorList> monitors;
};

thread_local bool t_is_watcher = false;
thread_local Window t_watched = None;
thread_local Kept t_kept;

// On the watch thread, the value kept in `slot`, else read now and kept
// unless the server reported an error meanwhile (a window that is gone
// answers nothing, and no event would ever say it changed); elsewhere read.
template <class T, class Read>
T kept(std::optional<T>& slot, Read read) {
    if (!t_is_watcher) return read();
    if (slot) return *slot;
    const auto errors = x11::errors_seen();
    T value = read();
    if (x11::errors_seen() == errors) slot = value;
    return value;
}

bool has(const std::vector<Atom>& list, Atom a) { return std::find(list.begin(), list.end(), a) != list.end(); }

// Every property read_window reads; a change of any other is no change.
constexpr const char* kReadProperties[] = {"_NET_WM_PID",         "_NET_WM_NAME",  "WM_NAME",
                                           "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_BYPASS_COMPOSITOR"};

WindowReading read_window(Display* d, Window w) {
    WindowReading r;
    r.pid = x11::cardinal(d, w, "_NET_WM_PID", XA_CARDINAL);
    r.title = x11::window_title(d, w);
    r.types = x11::atoms(d, w, "_NET_WM_WINDOW_TYPE");
    r.states = x11::atoms(d, w, "_NET_WM_STATE");
    r.bypass_compositor = x11::cardinal(d, w, "_NET_WM_BYPASS_COMPOSITOR", XA_CARDINAL);
    return r;
}

std::optional<Rect> place_of(Display* d, Window w) {
    Window root = None, child = None;
    int x = 0, y = 0, rx = 0, ry = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
    if (!XTranslateCoordinates(d, w, root, 0, 0, &rx, &ry, &child)) return std::nullopt;
    return Rect{rx, ry, rx + static_cast<std::int64_t>(width), ry + static_cast<std::int64_t>(height)};
}

bool covers_a_monitor(const Rect& r, const MonitorList& list) {
    // The monitor holding the window's centre, else the first one.
    if (list.monitors.empty()) return false;
    const MonitorInfo* best = &list.monitors.front();
    for (const auto& m : list.monitors) {
        const std::int64_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        if (cx >= m.x && cx < m.x + static_cast<std::int64_t>(m.width) && cy >= m.y &&
            cy < m.y + static_cast<std::int64_t>(m.height)) {
            best = &m;
            break;
        }
    }
    return r.left <= best->x && r.top <= best->y && r.right >= best->x + static_cast<std::int64_t>(best->width) &&
           r.bottom >= best->y + static_cast<std::int64_t>(best->height);
}

void watch_window(Display* d, Window w) {
    if (!t_is_watcher || w == t_watched) return;
    if (t_watched != None) XSelectInput(d, t_watched, NoEventMask);
    t_watched = w;
    t_kept.window.reset();
    t_kept.place.reset();
    // Its title and state changes, its size and place, and its end (not
    // every window manager moves the active window on at once when it
    // closes). Selected before anything of it is read, so no change after
    // the reading goes unseen.
    if (w != None) XSelectInput(d, w, PropertyChangeMask | StructureNotifyMask);
}

// How soon a change must be looked at: at once (what is in front, its
// title or state, its end), or within kTick of the last look (moves and
// restacking, which come in bursts while a window is dragged).
enum class Look { no, soon, now };

// Forgets what the event may have changed, and says how soon to look again.
Look note(Display* d, const XEvent& e, int randr_events) {
    x11::note_root(d, e);
    if (randr_events >= 0 && e.type >= randr_events && e.type < randr_events + RRNumberEvents) {
        t_kept.monitors.reset();
        return Look::soon;
    }
    const Window root = DefaultRootWindow(d);
    if (e.xany.window == root) {
        if (e.type == PropertyNotify) {
            if (e.xproperty.atom == x11::atom(d, "_NET_ACTIVE_WINDOW")) {
                t_kept.active.reset();
                return Look::now;
            }
            // The order the island's place on top is judged by.
            return e.xproperty.atom == x11::atom(d, "_NET_CLIENT_LIST_STACKING") ? Look::soon : Look::no;
        }
        // The screen itself: its size, or its monitors (RandR tells of new
        // ones this way).
        if (e.type == ConfigureNotify && e.xconfigure.window == root) t_kept.monitors.reset();
        // A top-level window moved, framed or shown may be the frame that
        // holds the watched window; any of them may change the stacking.
        if (e.type == ConfigureNotify || e.type == ReparentNotify || e.type == MapNotify || e.type == UnmapNotify ||
            e.type == GravityNotify)
            t_kept.place.reset();
        // Requests to the window manager change nothing until it acts on them.
        return e.type == ClientMessage ? Look::no : Look::soon;
    }
    if (e.xany.window != t_watched) return Look::no;
    // The watched window itself: a property read of it, its size or place
    // (window managers tell moves of the frame this way), its end.
    if (e.type == PropertyNotify) {
        const Atom a = e.xproperty.atom;
        for (const char* read : kReadProperties) {
            if (a == x11::atom(d, read)) {
                t_kept.window.reset();
                return Look::now;
            }
        }
        return Look::no;
    }
    t_kept.place.reset();
    if (e.type == DestroyNotify || e.type == UnmapNotify) {
        t_kept.window.reset();
        if (e.type == DestroyNotify) t_watched = None;
        return Look::now;
    }
    return Look::soon;
}

// A .desktop entry's Name for the program, "" when none names it.
std::string desktop_entry_name(std::string_view exe_name) {
    std::vector<std::filesystem::path> dirs;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home != nullptr && *home != '\0')
        dirs.emplace_back(std::filesystem::path(home) / "applications");
    else if (const char* h = std::getenv("HOME"); h != nullptr)
        dirs.emplace_back(std::filesystem::path(h) / ".local/share/applications");
    std::string data_dirs = std::getenv("XDG_DATA_DIRS") != nullptr ? std::getenv("XDG_DATA_DIRS") : "";
    if (data_dirs.empty()) data_dirs = "/usr/local/share:/usr/share";
    for (std::size_t start = 0; start <= data_dirs.size();) {
        auto end = data_dirs.find(':', start);
        if (end == std::string::npos) end = data_dirs.size();
        if (end > start)
            dirs.emplace_back(std::filesystem::path(data_dirs.substr(start, end - start)) / "applications");
        start = end + 1;
    }
    auto program_of = [](std::string_view command) {
        // The first word that is not "env" or a VAR=value assignment.
        std::size_t i = 0;
        while (i < command.size()) {
            while (i < command.size() && command[i] == ' ') ++i;
            auto end = command.find(' ', i);
            std::string_view word = command.substr(i, end == std::string_view::npos ? command.npos : end - i);
            i = end == std::string_view::npos ? command.size() : end;
            if (word.empty() || word == "env" || word.find('=') != std::string_view::npos) continue;
            if (word.size() >= 2 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
            return file_name_of(word);
        }
        return std::string();
    };
    for (const auto& dir : dirs) {
        std::error_code ec;
        std::filesystem::recursive_directory_iterator it(dir, ec), end;
        for (int seen = 0; !ec && it != end && seen < 5000; it.increment(ec), ++seen) {
            if (it->path().extension() != ".desktop") continue;
            std::ifstream in(it->path());
            std::string line, name, exec, try_exec;
            bool main_group = false;
            for (int n = 0; std::getline(in, line) && n < 2000; ++n) {
                if (!line.empty() && line.front() == '[') {
                    main_group = line == "[Desktop Entry]";
                    continue;
                }
                if (!main_group) continue;
                if (line.starts_with("Name=") && name.empty()) name = line.substr(5);
                if (line.starts_with("Exec=")) exec = line.substr(5);
                if (line.starts_with("TryExec=")) try_exec = line.substr(8);
            }
            if (name.empty()) continue;
            if ((!exec.empty() && same_program(program_of(exec), exe_name)) ||
                (!try_exec.empty() && same_program(file_name_of(try_exec), exe_name)))
                return std::string(trim_unicode(name));
        }
    }
    return {};
}

}  // namespace

std::optional<ForegroundFacts> facts(const Island& island) {
    Display* d = x11::display();
    if (d == nullptr) return std::nullopt;
    const Window root = DefaultRootWindow(d);
    ForegroundFacts f;
    const Window w = kept(
        t_kept.active, [&] { return Window(x11::cardinal(d, root, "_NET_ACTIVE_WINDOW", XA_WINDOW).value_or(None)); });
    watch_window(d, w);
    if (w == None) {
        // No window in front (or no window manager telling): the desktop.
        f.desktop = true;
        return f;
    }
    if (auto own = island.window(); own && own->id == w) {
        f.is_island = true;
        return f;
    }
    const WindowReading r = kept(t_kept.window, [&] { return read_window(d, w); });
    // Looked up every time: a process may start another program in its place.
    f.path = x11::exe_path_of(static_cast<std::uint32_t>(r.pid.value_or(0)));
    f.exe = unicode_lower(file_name_of(f.path));
    f.title = r.title;

    if (has(r.types, x11::atom(d, "_NET_WM_WINDOW_TYPE_DESKTOP"))) {
        f.desktop = true;
        return f;
    }
    if (has(r.types, x11::atom(d, "_NET_WM_WINDOW_TYPE_DOCK"))) return f;  // panels are never full screen
    if (has(r.states, x11::atom(d, "_NET_WM_STATE_FULLSCREEN"))) {
        f.fullscreen = true;
    } else if (has(r.states, x11::atom(d, "_NET_WM_STATE_MAXIMIZED_VERT")) &&
               has(r.states, x11::atom(d, "_NET_WM_STATE_MAXIMIZED_HORZ"))) {
        f.fullscreen = false;  // a maximised window keeps its frame and panels
    } else if (auto place = kept(t_kept.place, [&] { return place_of(d, w); })) {
        f.fullscreen = covers_a_monitor(*place, kept(t_kept.monitors, [&] { return island.monitors(); }));
    }
    // Games that take the screen for themselves ask the compositor to step
    // aside: the nearest thing X has to exclusive full screen.
    if (f.fullscreen) f.exclusive = r.bypass_compositor.value_or(0) == 1;
    return f;
}

std::string program_description(std::string_view path) { return desktop_entry_name(file_name_of(path)); }

void wake(const std::atomic<int>& wake_fd) {
    int fd = wake_fd.load();
    if (fd < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(fd, &one, sizeof one);
}

void watch(const std::function<void()>& evaluate, WatchControl& control, std::atomic<int>& wake_fd) {
    t_is_watcher = true;
    Display* d = x11::display();
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int randr_events = -1, randr_errors = 0;
    if (d != nullptr) {
        x11::follow_root(d);
        t_kept = {};
        if (XRRQueryExtension(d, &randr_events, &randr_errors))
            XRRSelectInput(d, DefaultRootWindow(d),
                           RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        else
            randr_events = -1;
    }
    if (fd >= 0) {
        wake_fd = fd;
        control.set_waker([&wake_fd] { wake(wake_fd); });
    }
    // The process behind the window in front: it may end while its window
    // lives on (another process holding its connection), which no X event
    // tells, and the program in front becomes unknown.
    Fd process;
    std::optional<unsigned long> process_pid;
    auto follow_process = [&] {
        const auto pid = t_kept.window ? t_kept.window->pid : std::nullopt;
        if (pid == process_pid) return;
        process_pid = pid;
        process.reset(pid ? static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(*pid), 0)) : -1);
    };

    evaluate();
    follow_process();
    auto last = std::chrono::steady_clock::now();
    // A change seen that waits for its turn (at most one look every kTick).
    bool pending = false;
    while (!control.stopping()) {
        bool due = false;
        if (d != nullptr) XFlush(d);
        if (d == nullptr || XPending(d) == 0) {
            // Nothing changed: no deadline at all, the next event or wake-up
            // is what says to look. Without a wake-up the wait is kept short
            // enough for a stop to be noticed soon.
            using std::chrono::milliseconds, std::chrono::steady_clock;
            int timeout = -1;
            if (pending) {
                const auto left = std::chrono::duration_cast<milliseconds>(last + kTick - steady_clock::now());
                timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            }
            if (fd < 0) timeout = timeout < 0 ? kStopCheck : std::min(timeout, kStopCheck);
            pollfd fds[3] = {
                {d != nullptr ? ConnectionNumber(d) : -1, POLLIN, 0}, {fd, POLLIN, 0}, {process.get(), POLLIN, 0}};
            if (poll(fds, 3, timeout) > 0) {
                if ((fds[1].revents & POLLIN) != 0) {
                    std::uint64_t count = 0;
                    [[maybe_unused]] auto n = read(fd, &count, sizeof count);
                    due = true;
                }
                if ((fds[2].revents & POLLIN) != 0) {
                    process.reset();  // ended: told once
                    due = true;
                }
            }
        }
        while (d != nullptr && XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            switch (note(d, e, randr_events)) {
                case Look::now: due = true; break;
                case Look::soon: pending = true; break;
                case Look::no: break;
            }
        }
        if (pending && std::chrono::steady_clock::now() >= last + kTick) due = true;
        if (due && !control.stopping()) {
            evaluate();
            follow_process();
            last = std::chrono::steady_clock::now();
            pending = false;
        }
    }
    if (fd >= 0) {
        // No stop may write to it once it is closed.
        control.set_waker({});
        wake_fd = -1;
        close(fd);
    }
}

}  // namespace venno::foreground_os
