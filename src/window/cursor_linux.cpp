#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <fstream>
#include <sstream>
#include <vector>

#include "kernel/events.h"
#include "window/cursor.h"
#include "window/island.h"
#include "window/x11_linux.h"

namespace venno {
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
ClickTarget target_under(Display* d, Window child, const Island& island) {
    ClickTarget target;
    if (child == None) {
        target.none = true;
        return target;
    }
    if (auto own = island.window(); own && x11::top_level(d, own->id) == child) {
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

struct Pointer {
    std::optional<ScreenPoint> at;  // none when it could not be read
    bool button_down = false;       // left button
    Window child = None;            // the top-level window under it
};

// Never blocks: a pending wake-up is enough.
void poke(int fd) {
    const std::uint64_t one = 1;
    (void)!write(fd, &one, sizeof one);
}

void drain(int fd) {
    std::uint64_t count = 0;
    (void)!read(fd, &count, sizeof count);
}

int poll_timeout(std::optional<CursorClock::time_point> at, CursorClock::time_point now) {
    if (!at) return -1;
    if (*at <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*at - now).count());
}

// The watch's thread: its connection, what it last saw and its loop.
class PointerFollower {
public:
    PointerFollower(Island& island, DropZone& drop_zone, Display* d, int wake_fd, std::atomic<bool>& look_asked,
                    std::atomic<std::uint64_t>& queries)
        : island_(island),
          drop_zone_(drop_zone),
          d_(d),
          wake_fd_(wake_fd),
          look_asked_(look_asked),
          queries_(queries) {}

    void run(WatchControl& control) {
        raw_events_ = d_ != nullptr && select_raw_events();
        if (d_ != nullptr) follow_island();
        control.mark_ready();
        // This first look answers the asks made so far.
        look_asked_.store(false);
        pointer_ = query();
        CursorClock::time_point last_query = CursorClock::now();
        CursorActions act = step(pointer_);
        std::optional<CursorClock::time_point> again_at = act.again_at;
        // A mouse reports up to a thousand times a second: motion within the
        // gap the poll kept between looks is looked at once, when it ends.
        std::chrono::milliseconds gap = act.sleep;
        bool moved = false;  // motion not looked at yet
        while (!control.stopping()) {
            const int timeout =
                raw_events_ ? poll_timeout(again_at, CursorClock::now()) : static_cast<int>(gap.count());
            if (wait(timeout)) drain(wake_fd_);
            if (control.stopping()) break;
            const Input input = read_events();
            // The island changed what the watch acts on: a resting pointer
            // may now hover it, or be reported.
            const bool asked = look_asked_.exchange(false);
            if (!raw_events_) {
                pointer_ = query();
                gap = step(pointer_).sleep;
                continue;
            }
            moved = moved || input.moved;
            const bool settled = CursorClock::now() - last_query >= gap;
            if (asked || !input.left_button.empty() || (moved && settled)) {
                const Pointer now = query();
                last_query = CursorClock::now();
                moved = false;
                // A click quicker than the round trip is over before the
                // query sees it, and a busy thread may read the end of one
                // press with the whole of the next: each change of the button
                // is stepped through in order, so every press counts once.
                for (const bool down : input.left_button) {
                    Pointer then = now;
                    then.button_down = down;
                    (void)step(then);
                }
                pointer_ = now;
            }
            // Also after the island's own changes and the timers: the pointer
            // rests where it was last seen.
            act = step(pointer_);
            again_at = act.again_at;
            gap = act.sleep;
            if (moved) {
                const auto look_at = last_query + gap;
                again_at = again_at ? std::min(*again_at, look_at) : look_at;
            }
        }
    }

private:
    struct Input {
        bool moved = false;
        std::vector<bool> left_button;  // its presses (true) and releases, in order
    };

    // Raw events reach a client that selects them on the root window
    // whatever window has the pointer and whatever grab is active (from
    // version 2.1 on), so a drag between other programs is seen too. They
    // come from devices only: a program that warps the pointer makes none,
    // and the watch sees the pointer there once the mouse next moves.
    bool select_raw_events() {
        int opcode = 0, event = 0, error = 0;
        if (!XQueryExtension(d_, "XInputExtension", &opcode, &event, &error)) return false;
        int major = 2, minor = 2;
        if (XIQueryVersion(d_, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) return false;
        xi_opcode_ = opcode;
        std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
        XISetMask(bits.data(), XI_RawMotion);
        XISetMask(bits.data(), XI_RawButtonPress);
        XISetMask(bits.data(), XI_RawButtonRelease);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
        XISelectEvents(d_, DefaultRootWindow(d_), &mask, 1);
        // Raw events carry the physical button; the left one is whichever
        // the mapping makes button 1.
        std::array<unsigned char, 256> map{};
        const int n = XGetPointerMapping(d_, map.data(), static_cast<int>(map.size()));
        for (int i = 0; i < n; ++i)
            if (map[static_cast<std::size_t>(i)] == 1) left_button_ = i + 1;
        XSync(d_, False);
        return true;
    }

    // Sleeps until an X event, a wake-up or the timeout (-1: none); true
    // when woken.
    bool wait(int timeout_ms) {
        std::array<pollfd, 2> fds{pollfd{wake_fd_, POLLIN, 0}, pollfd{-1, POLLIN, 0}};
        if (d_ != nullptr) {
            XFlush(d_);
            if (XEventsQueued(d_, QueuedAlready) > 0) timeout_ms = 0;
            fds[1].fd = ConnectionNumber(d_);
        }
        if (poll(fds.data(), d_ != nullptr ? 2 : 1, timeout_ms) <= 0) return false;
        return (fds[0].revents & POLLIN) != 0;
    }

    // Everything the server sent: pointer events, and the island window's own.
    Input read_events() {
        Input input;
        if (d_ == nullptr) return input;
        follow_island();
        bool again = false;
        while (XEventsQueued(d_, QueuedAfterReading) > 0) {
            XEvent e;
            XNextEvent(d_, &e);
            // Sent before the server answered the last query: that answer
            // says where this motion ended.
            const bool seen = static_cast<long>(e.xany.serial - query_serial_) < 0;
            if (e.xcookie.type == GenericEvent && e.xcookie.extension == xi_opcode_) {
                if (XGetEventData(d_, &e.xcookie)) {
                    const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
                    if (e.xcookie.evtype == XI_RawMotion && !seen) input.moved = true;
                    if (e.xcookie.evtype == XI_RawButtonPress && raw->detail == left_button_)
                        input.left_button.push_back(true);
                    if (e.xcookie.evtype == XI_RawButtonRelease && raw->detail == left_button_)
                        input.left_button.push_back(false);
                    XFreeEventData(d_, &e.xcookie);
                }
                continue;
            }
            if (e.type == MapNotify || e.type == ReparentNotify) again = true;
            if (e.type == ConfigureNotify && std::pair{e.xconfigure.width, e.xconfigure.height} != size_) {
                size_ = {e.xconfigure.width, e.xconfigure.height};
                again = true;
            }
        }
        // A window manager may reset its frame's input region when it frames,
        // maps or resizes the island: the region is set again after each.
        if (again) island_.reapply_style();
        return input;
    }

    // The island's own changes (shown, hidden, moved, its input region) may
    // put a resting pointer inside or outside it: each wakes the watch.
    void follow_island() {
        auto island = island_.window();
        if (!island || watched_ == island->id) return;
        watched_ = island->id;
        XSelectInput(d_, watched_, StructureNotifyMask);
        int shape_event = 0, shape_error = 0;
        if (XShapeQueryExtension(d_, &shape_event, &shape_error)) XShapeSelectInput(d_, watched_, ShapeNotifyMask);
        XSync(d_, False);
        // Framed before this thread listened: set it once more now.
        island_.reapply_style();
    }

    Pointer query() {
        Pointer p;
        if (d_ == nullptr) return p;
        queries_.fetch_add(1);
        query_serial_ = NextRequest(d_);
        Window root = None;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (XQueryPointer(d_, DefaultRootWindow(d_), &root, &p.child, &rx, &ry, &wx, &wy, &mask)) {
            p.at = ScreenPoint{rx, ry};
            p.button_down = (mask & Button1Mask) != 0;
        }
        return p;
    }

    CursorActions step(const Pointer& pointer) {
        CursorInputs in;
        in.now = CursorClock::now();
        in.pointer = pointer.at;
        in.button_down = pointer.button_down;
        island_.state().with_locked([&](const IslandState& s) {
            in.geometry = s.geometry;
            in.shown = s.shown;
            in.tracking = s.flags.cursor_tracking;
            in.outside_watching = s.flags.outside_watching;
            in.outside_takes_drops = s.flags.outside_takes_drops;
        });

        CursorActions act = cursor_step(tracker_, in);
        if (act.hover) {
            island_.state().with_locked([&](IslandState& s) { s.flags.click_through = !*act.hover; });
            island_.apply_style();
            emit_bool("island://hover", *act.hover);
        }
        if (act.cursor) emit_json("island://cursor", json::array({act.cursor->first, act.cursor->second}));
        if (act.check_outside_click && click_is_outside(target_under(d_, pointer.child, island_),
                                                        static_cast<std::uint32_t>(getpid()), parent_pid))
            emit_event("island://outside-click");
        if (act.drop_zone) drop_zone_.set(*act.drop_zone);
        return act;
    }

    Island& island_;
    DropZone& drop_zone_;
    Display* d_;
    int wake_fd_;
    std::atomic<bool>& look_asked_;
    std::atomic<std::uint64_t>& queries_;
    CursorTracker tracker_{CursorClock::now()};
    bool raw_events_ = false;
    int xi_opcode_ = -1;
    int left_button_ = 1;
    Window watched_ = None;
    std::pair<int, int> size_{0, 0};
    Pointer pointer_;
    // The last query's request number: events numbered below it came first.
    unsigned long query_serial_ = 0;
};

}  // namespace

CursorWatch::CursorWatch(Island& island, DropZone& drop_zone) : island_(island), drop_zone_(drop_zone) {
    island_.add_cursor_watch(*this);
}

CursorWatch::~CursorWatch() {
    // No look is under way once the island lets go of it.
    island_.remove_cursor_watch(*this);
    stop();
}

Result<void> CursorWatch::start() {
    if (watch_) return {};
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return fail(std::strerror(errno));
    {
        std::lock_guard lock(wake_lock_);
        wake_fd_ = fd;
    }
    try {
        watch_ = std::make_unique<BackgroundWatch>([this](WatchControl& control) { run(control); },
                                                   std::string(kCursorThread));
    } catch (const std::system_error& e) {
        stop();
        return fail(e.what());
    }
    return {};
}

bool CursorWatch::wait_ready(std::chrono::milliseconds limit) { return watch_ && watch_->wait_ready(limit); }

void CursorWatch::stop() {
    watch_.reset();
    std::lock_guard lock(wake_lock_);
    if (wake_fd_ >= 0) close(wake_fd_);
    wake_fd_ = -1;
}

void CursorWatch::look() {
    look_asked_.store(true);
    std::lock_guard lock(wake_lock_);
    if (wake_fd_ >= 0) poke(wake_fd_);
}

// Where the server lacks XInput 2.1 (raw events whatever the grab), nothing
// tells the watch that the pointer moved: it polls, often near the island
// and rarely far from it.
void CursorWatch::run(WatchControl& control) {
    const int fd = [&] {
        std::lock_guard lock(wake_lock_);
        return wake_fd_;
    }();
    control.set_waker([fd] { poke(fd); });
    PointerFollower(island_, drop_zone_, x11::display(), fd, look_asked_, queries_).run(control);
    control.set_waker({});
}

}  // namespace venno
