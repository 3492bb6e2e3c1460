#pragma once
// Cursor tracking: from the mouse and the hit rectangle, whether the island is
// hovered (and so clickable), where the cursor is, outside clicks, and when
// the drop window should cover the island.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "kernel/result.h"
#include "platform/watch.h"
#include "window/dropzone.h"
#include "window/island_layout.h"

namespace venno {

using CursorClock = std::chrono::steady_clock;

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// Inside the hit box (island_layout.h), edges included. Nothing is inside
// no box.
bool inside_hit_box(const std::optional<Box>& box, ScreenPoint p);

struct CursorInputs {
    std::optional<ScreenPoint> pointer;  // none when it could not be read
    IslandGeometry geometry;
    // The island is on screen. A hidden one (by the user, over a full-screen
    // program, by the overlay rules) has no hit box: it is never hovered and
    // never opens the drop window over the windows below.
    bool shown = false;
    bool tracking = false;
    bool outside_watching = false;
    bool outside_takes_drops = false;
    bool button_down = false;  // left button
    CursorClock::time_point now;
};

// The watch's own memory between looks at the pointer.
struct CursorTracker {
    explicit CursorTracker(CursorClock::time_point start) : last_cursor_time(start) {}
    bool hovered = false;
    std::optional<CursorClock::time_point> leave_time;
    ScreenPoint last_cursor{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};
    CursorClock::time_point last_cursor_time;
    bool outside_button_was_down = false;
    bool outside_press = false;  // a press outside waiting for its release
    bool drag_button_was_down = false;
    bool drag_from_outside = false;
};

inline constexpr auto kHoverGrace = std::chrono::milliseconds(120);
inline constexpr auto kCursorReportGap = std::chrono::milliseconds(60);
inline constexpr auto kPollNear = std::chrono::milliseconds(40);
inline constexpr auto kPollFar = std::chrono::milliseconds(160);

struct CursorActions {
    std::optional<bool> hover;                        // hover began (true) or ended (false)
    std::optional<std::pair<double, double>> cursor;  // island coordinates to report
    // A press outside the hit box went down (or, while the open view takes
    // dropped files, ended without bringing any).
    bool check_outside_click = false;
    std::optional<DropZoneRequest> drop_zone;  // show or hide the drop window
    // The least time between looks: the poll's sleep without pointer events,
    // and with them the time motion is gathered before the next look.
    std::chrono::milliseconds sleep = kPollFar;
    // Woken by pointer events: when to look again though nothing moves (the
    // end of the hover grace, or of the gap that held a cursor report back).
    std::optional<CursorClock::time_point> again_at;
};

// One look at the pointer, pure: updates the tracker and says what to do.
CursorActions cursor_step(CursorTracker& tracker, const CursorInputs& in);

// Whether a press on this window chain belongs to another program. `parents`
// maps a process id to its parent (0 when unknown).
struct ClickTarget {
    bool none = false;      // no window under the cursor
    bool island = false;    // the island itself or a window it owns
    std::uint32_t pid = 0;  // owner of the window, 0 when unknown
};
bool click_is_outside(const ClickTarget& target, std::uint32_t own_pid, std::uint32_t (*parent_of)(std::uint32_t pid));

inline constexpr std::string_view kCursorThread = "venno-cursor";

class Island;

// The watcher "venno-cursor" of one island and its drop window: follows the
// pointer, looking at it only when it moves or a button changes (where the
// OS tells) and when the island asks (see look), and from that hovers the
// island, reports the cursor, outside clicks, and opens the drop window. It
// registers with the island while it lives; build it after both and destroy
// it before them.
class CursorWatch {
public:
    CursorWatch(Island& island, DropZone& drop_zone);
    ~CursorWatch();
    CursorWatch(const CursorWatch&) = delete;
    CursorWatch& operator=(const CursorWatch&) = delete;

    // Starts the thread; fails with the system's text. Call after the
    // island is attached.
    Result<void> start();
    // Whether the thread follows the pointer within the limit.
    bool wait_ready(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Stops and joins it; nothing when it does not run.
    void stop();

    // Looks at the pointer once, soon: the island changed what the watch acts
    // on (the hit rect, cursor tracking) while the pointer may rest. Never
    // blocks; any thread.
    void look();

    // How often it asked where the pointer is.
    std::uint64_t pointer_queries() const { return queries_.load(); }

private:
    void run(WatchControl& control);

    Island& island_;
    DropZone& drop_zone_;
    std::atomic<std::uint64_t> queries_{0};
    std::atomic<bool> look_asked_{false};
    // The thread's wake-up, made by start and closed by stop; -1 meanwhile.
    std::mutex wake_lock_;
    int wake_fd_ = -1;
    std::unique_ptr<BackgroundWatch> watch_;
};

}  // namespace venno
