// The island under a real X server and window manager: a stand-in ARGB
// window takes the island's place, xdotool drives the real pointer.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/call.h"
#include "support/event_recorder.h"
#include "support/parked.h"
#include "kernel/settings/settings.h"
#include "window/cursor.h"
#include "window/dropzone.h"
#include "window/foreground.h"
#include "window/island.h"
#include "window/xtest.h"  // last: Xlib's macros clash with names above
#include "support/xdnd_source.h"

namespace venno {
namespace {

// This test program's own file name, as the foreground rules see it.
std::string own_program() { return std::filesystem::read_symlink("/proc/self/exe").filename().string(); }

using namespace std::chrono_literals;
using testing::EventRecorder;
using xtest::X;
using xtest::xdotool;

// One recorder for the whole run: the watcher threads may be inside its sink
// at any moment, so it is never replaced or destroyed.
EventRecorder& fresh_events() {
    static EventRecorder* recorder = new EventRecorder;
    recorder->clear();
    return *recorder;
}

// One island per process, as in the program: attached, laid out and watched
// by the three threads before the first test.
struct Stage {
    X x;
    Island island;
    DropZone drop_zone{island};
    CursorWatch cursor{island, drop_zone};
    std::vector<CommandEntry> commands = island.commands();
    Window window = None;
    Window below = None;  // a stranger's window under everything
    json first_layout;

    Stage() {
        if (x.d == nullptr) return;
        if (!x.wait_for_window_manager()) return;

        settings_load(std::filesystem::path(std::getenv("HOME")) / "venno");
        // Left alone by the window manager (its click-to-focus grabs would
        // stand between the pointer and the window) and kept at the bottom.
        below = x.window(0, 0, 1920, 1000, false, false, "below");
        XSetWindowAttributes unmanaged{};
        unmanaged.override_redirect = True;
        XChangeWindowAttributes(x.d, below, CWOverrideRedirect, &unmanaged);
        XMapWindow(x.d, below);
        XLowerWindow(x.d, below);
        window = x.window(0, 0, 900, 640, true, true, "island");
        x.undecorated(window);
        if (!island.attach(IslandWindow{window})) return;
        EventRecorder& recorder = fresh_events();
        island.layout();
        first_layout = recorder.wait_for("island://layout").value_or(json());
        if (!cursor.start() || !cursor.wait_ready() || !drop_zone.start() || !island.foreground().start())
            window = None;
    }
};

Stage& island() {
    static Stage i;
    return i;
}

// A command of the island under test, by name.
testing::Answer call(const std::string& name, json args = json::object()) {
    return testing::call_command(island().commands, name, std::move(args));
}

// Waits until some event of that name carries exactly that payload.
bool wait_payload(const EventRecorder& recorder, const std::string& name, const json& payload) {
    for (std::size_t i = 0;; ++i) {
        auto next = recorder.wait_for(name, 30s, i);
        if (!next) return false;
        if (*next == payload) return true;
    }
}

class IslandX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(island().window, None) << "no island: display, window manager or threads missing";
        ASSERT_TRUE(x().wait([&] { return x().viewable(island().window); })) << "the island was never shown";
    }
    X& x() { return island().x; }
    Window win() { return island().window; }
};

TEST_F(IslandX11, SitsAtTheTopEdgeOfTheMonitor) {
    EXPECT_EQ(island().first_layout,
              (json{{"anchorX", 450.0}, {"align", "center"}, {"marginTop", 6.0}, {"scale", 1.0}}));
    ASSERT_TRUE(x().wait([&] { return x().origin(win()) == std::pair{510, 0}; })) << x().origin(win()).first;
    auto g = island().island.geometry();
    EXPECT_EQ(g.origin_x, 510);
    EXPECT_EQ(g.origin_y, 0);
    EXPECT_EQ(g.scale, 1.0);
}

TEST_F(IslandX11, ClicksOutsideThePillReachTheWindowBelow) {
    EventRecorder& recorder = fresh_events();
    ASSERT_TRUE(call("island_set_hit_rect", {{"rect", {300, 0, 300, 40}}}).ok);
    XSelectInput(x().d, win(), StructureNotifyMask | ButtonPressMask);
    bool island_clicked = false;
    auto note_click = [&](XEvent& e) {
        if (e.type == ButtonPress && e.xbutton.window == win()) island_clicked = true;
    };

    // Inside the island's window but outside the pill, the server hands the
    // pointer (and so any click) to the window below.
    x().move_pointer(700, 300);
    EXPECT_TRUE(x().wait([&] { return x().pointer_window() == island().below; }));

    // On the pill: hover begins, the island takes the click.
    recorder.clear();
    x().move_pointer(900, 20);
    ASSERT_TRUE(wait_payload(recorder, "island://hover", true));
    EXPECT_FALSE(island().island.flags().click_through);
    xdotool({"click", "1"});
    EXPECT_TRUE(x().wait([&] { return island_clicked; }, 30s, note_click));

    // Leaving ends the hover (after its grace) and the island lets go again.
    recorder.clear();
    x().move_pointer(700, 300);
    ASSERT_TRUE(wait_payload(recorder, "island://hover", false));
    EXPECT_TRUE(island().island.flags().click_through);
    // The window manager copies the new region onto its frame a moment later.
    EXPECT_TRUE(x().wait([&] { return x().pointer_window() == island().below; }));
    // Even right beside the pill.
    x().move_pointer(800, 20);
    EXPECT_EQ(x().pointer_window(), island().below);
}

TEST_F(IslandX11, ReportsTheCursorWhileAsked) {
    EventRecorder& recorder = fresh_events();
    x().move_pointer(600, 100);
    ASSERT_TRUE(call("island_track_cursor", {{"enabled", true}}).ok);
    x().move_pointer(620, 110);
    EXPECT_TRUE(wait_payload(recorder, "island://cursor", json::array({110.0, 110.0})));
    ASSERT_TRUE(call("island_track_cursor", {{"enabled", false}}).ok);
}

// The watch looks at the pointer when it moves and never while it rests,
// even hovered and tracked (polled most often before); the hover still ends
// after its grace with nothing moving.
TEST_F(IslandX11, TheCursorWatchLooksOnlyWhenThePointerMoves) {
    EventRecorder& recorder = fresh_events();
    ASSERT_TRUE(call("island_set_hit_rect", {{"rect", {300, 0, 300, 40}}}).ok);
    ASSERT_TRUE(call("island_track_cursor", {{"enabled", true}}).ok);
    const CursorWatch& watch = island().cursor;
    // Absence can only be shown over a while: a second of rest, many polls.
    auto rests = [&] {
        const std::uint64_t seen = watch.pointer_queries();
        return !x().wait([&] { return watch.pointer_queries() != seen; }, 1s);
    };
    // The looks the two commands asked for are over before counting: one
    // still under way would see the first move and leave it no look of its own.
    bool quiet = false;
    for (int i = 0; i < 30 && !quiet; ++i) quiet = rests();
    ASSERT_TRUE(quiet) << "the watch kept looking with nothing moving";
    struct Move {
        int x, y;
        const char* event;
        json payload;
    } moves[] = {
        {900, 20, "island://hover", true},
        {700, 300, "island://hover", false},
        {720, 300, "island://cursor", json::array({210.0, 300.0})},
    };
    for (const auto& move : moves) {
        const std::uint64_t before = watch.pointer_queries();
        x().move_pointer(move.x, move.y);
        EXPECT_TRUE(wait_payload(recorder, move.event, move.payload)) << move.x << "," << move.y;
        EXPECT_GT(watch.pointer_queries(), before) << move.x << "," << move.y;
        EXPECT_TRUE(rests()) << move.x << "," << move.y;
    }
    ASSERT_TRUE(call("island_track_cursor", {{"enabled", false}}).ok);
}

// A command that changes what the watch acts on has it look at the pointer
// though it rests: put there by a warp, which moves no device, so nothing
// else would make the watch look.
TEST_F(IslandX11, CommandsLookAtTheRestingPointer) {
    ASSERT_TRUE(call("island_set_hit_rect", {{"rect", {0, 0, 10, 10}}}).ok);
    x().move_pointer(100, 900);
    ASSERT_TRUE(x().wait([&] { return island().island.flags().click_through; }));
    struct Case {
        int x, y;
        const char* command;
        json args;
        const char* event;
        json payload;
    } cases[] = {
        // A box grown under the pointer is hovered.
        {900, 20, "island_set_hit_rect", {{"rect", {300, 0, 300, 40}}}, "island://hover", true},
        // Tracking reports the pointer where it is.
        {640, 130, "island_track_cursor", {{"enabled", true}}, "island://cursor", json::array({130.0, 130.0})},
    };
    for (const auto& c : cases) {
        EventRecorder& recorder = fresh_events();
        XWarpPointer(x().d, None, x().root, 0, 0, 0, 0, c.x, c.y);
        XSync(x().d, False);
        ASSERT_TRUE(call(c.command, c.args).ok);
        EXPECT_TRUE(wait_payload(recorder, c.event, c.payload)) << c.command;
    }
    ASSERT_TRUE(call("island_track_cursor", {{"enabled", false}}).ok);
    EventRecorder& recorder = fresh_events();
    x().move_pointer(100, 900);
    EXPECT_TRUE(wait_payload(recorder, "island://hover", false));
}

// Destroyed while it waits for the pointer, a watch ends at once.
TEST_F(IslandX11, TheCursorWatchStopsWhenDestroyed) {
    x().move_pointer(100, 900);
    CursorWatch watch(island().island, island().drop_zone);
    ASSERT_TRUE(watch.start());
    ASSERT_TRUE(watch.wait_ready());
}

TEST_F(IslandX11, OutsideClicksOnlyForOtherProgramsWindows) {
    EventRecorder& recorder = fresh_events();
    ASSERT_TRUE(call("island_set_hit_rect", {{"rect", {300, 0, 300, 40}}}).ok);
    // A window of this very process, beside the island.
    Window own = x().window(1400, 300, 300, 300, false, true, "own");
    XMapWindow(x().d, own);
    ASSERT_TRUE(x().wait([&] { return x().viewable(own); }));
    ASSERT_TRUE(call("island_watch_outside", {{"enabled", true}}).ok);

    // Presses and the pauses between them last as long as a person's do.
    auto press_at = [&](int px, int py) {
        x().move_pointer(px, py);
        xdotool({"mousedown", "1", "sleep", "0.2", "mouseup", "1", "sleep", "0.2"});
    };
    press_at(1500, 400);  // ours: nothing
    press_at(200, 600);   // a stranger's
    ASSERT_TRUE(recorder.wait_for("island://outside-click"));
    press_at(900, 20);  // the pill: nothing
    // Held a while: one event, once the press ends.
    x().move_pointer(200, 600);
    xdotool({"mousedown", "1", "sleep", "0.3", "mouseup", "1"});
    ASSERT_TRUE(recorder.wait_for("island://outside-click", 30s, 1));
    EXPECT_EQ(recorder.payloads("island://outside-click").size(), 2u);
    // A click over before the watcher can look (both halves sent at once).
    XTestFakeButtonEvent(x().d, 1, True, CurrentTime);
    XTestFakeButtonEvent(x().d, 1, False, CurrentTime);
    XSync(x().d, False);
    ASSERT_TRUE(recorder.wait_for("island://outside-click", 30s, 2));
    EXPECT_EQ(recorder.payloads("island://outside-click").size(), 3u);
    // A press ends and the next click comes whole before the watcher reads
    // either: the click still counts, once.
    XTestFakeButtonEvent(x().d, 1, True, CurrentTime);
    XSync(x().d, False);
    ASSERT_TRUE(recorder.wait_for("island://outside-click", 30s, 3));
    XTestFakeButtonEvent(x().d, 1, False, CurrentTime);
    XTestFakeButtonEvent(x().d, 1, True, CurrentTime);
    XTestFakeButtonEvent(x().d, 1, False, CurrentTime);
    XSync(x().d, False);
    ASSERT_TRUE(recorder.wait_for("island://outside-click", 30s, 4));
    EXPECT_EQ(recorder.payloads("island://outside-click").size(), 5u);

    ASSERT_TRUE(call("island_watch_outside", {{"enabled", false}}).ok);
    XDestroyWindow(x().d, own);
    XFlush(x().d);
}

TEST_F(IslandX11, FullScreenWindowHidesTheIslandUntilItEnds) {
    EventRecorder& recorder = fresh_events();
    Window app = x().window(200, 200, 400, 300, false, true, "Reproductor");
    XMapWindow(x().d, app);
    x().activate(app);
    auto is_app = [&](std::optional<json> state) { return state && (*state)["name"] == "Reproductor"; };
    auto wait_state = [&](bool fullscreen) -> json {
        json found;
        x().wait([&] {
            for (auto& s : recorder.payloads("island://foreground"))
                if (is_app(s) && s["fullscreen"] == fullscreen) found = s;
            return !found.is_null();
        });
        return found;
    };
    json normal = wait_state(false);
    ASSERT_FALSE(normal.is_null());
    EXPECT_EQ(normal["visible"], true);
    EXPECT_EQ(normal["exe"], own_program());
    EXPECT_TRUE(x().viewable(win()));

    x().fullscreen(app, true);
    json full = wait_state(true);
    ASSERT_FALSE(full.is_null());
    EXPECT_EQ(full["visible"], false);
    EXPECT_EQ(full["exclusive"], false);
    ASSERT_TRUE(x().wait([&] { return !x().viewable(win()); }));
    EXPECT_EQ(call("foreground_current").value, full);

    recorder.clear();
    x().fullscreen(app, false);
    ASSERT_FALSE(wait_state(false).is_null());
    ASSERT_TRUE(x().wait([&] { return x().viewable(win()); }));

    XDestroyWindow(x().d, app);
    XFlush(x().d);
}

// The watch keeps what it read between checks: whatever changes in front is
// still seen by the next check, each change by an event of its own.
TEST_F(IslandX11, EveryChangeInFrontIsSeen) {
    EventRecorder& recorder = fresh_events();
    Window app = x().window(600, 100, 300, 200, false, true, "Uno");
    x().undecorated(app);
    XMapWindow(x().d, app);
    x().activate(app);
    Window other = x().window(100, 500, 200, 200, false, true, "Otra");
    ASSERT_TRUE(x().wait([&] { return x().viewable(app); }));
    const auto [left, top] = x().origin(app);
    auto set_utf8_title = [&](Window w, const std::string& title) {
        XChangeProperty(x().d, w, x().atom("_NET_WM_NAME"), x().atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    };

    struct Step {
        const char* what;
        std::function<void()> act;
        const char* name;
        bool fullscreen;
    };
    const Step steps[] = {
        {"in front", [] {}, "Uno", false},
        {"renamed", [&] { XStoreName(x().d, app, "Dos"); }, "Dos", false},
        {"renamed in UTF-8", [&] { set_utf8_title(app, "Tres ñ"); }, "Tres ñ", false},
        {"another program in front",
         [&] {
             XMapWindow(x().d, other);
             x().activate(other);
         },
         "Otra", false},
        {"back in front", [&] { x().activate(app); }, "Tres ñ", false},
        {"a monitor of its size where it lies", [&] { x().add_monitor("VENNO-SMALL", left, 300, 200, top); }, "Tres ñ",
         true},
        {"that monitor gone", [&] { x().remove_monitor("VENNO-SMALL"); }, "Tres ñ", false},
        {"as big as the screen", [&] { XMoveResizeWindow(x().d, app, 0, 0, 1920, 1080); }, "Tres ñ", true},
        {"small again", [&] { XMoveResizeWindow(x().d, app, left, top, 300, 200); }, "Tres ñ", false},
        {"full screen by its state", [&] { x().fullscreen(app, true); }, "Tres ñ", true},
        {"and back", [&] { x().fullscreen(app, false); }, "Tres ñ", false},
    };
    // What each step finds is cleared after it, not before the next acts: the
    // window coming in front may have been reported before the first step.
    for (const auto& step : steps) {
        step.act();
        XFlush(x().d);
        json found;
        EXPECT_TRUE(x().wait([&] {
            for (auto& s : recorder.payloads("island://foreground"))
                if (s["name"] == step.name && s["fullscreen"] == step.fullscreen) found = s;
            return !found.is_null();
        })) << step.what;
        recorder.clear();
    }
    ASSERT_TRUE(x().wait([&] { return x().viewable(win()); }));

    XDestroyWindow(x().d, other);
    XDestroyWindow(x().d, app);
    XFlush(x().d);
}

// A window that keeps itself above others too may come over the island
// while nothing else changes in front: the next check puts the island back
// on top.
TEST_F(IslandX11, BackOnTopWhenAnotherComesOverIt) {
    auto top_window = [&] {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        Window top = None;
        if (XGetWindowProperty(x().d, x().root, x().atom("_NET_CLIENT_LIST_STACKING"), 0, 1024, False, XA_WINDOW, &type,
                               &format, &n, &after, &data) == Success &&
            data != nullptr && n > 0)
            top = reinterpret_cast<Window*>(data)[n - 1];
        if (data != nullptr) XFree(data);
        return top;
    };
    EventRecorder& recorder = fresh_events();
    Window above = x().window(100, 0, 400, 300, false, true, "Encima");
    Atom state = x().atom("_NET_WM_STATE_ABOVE");
    XChangeProperty(x().d, above, x().atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&state), 1);
    XMapWindow(x().d, above);
    x().activate(above);
    // In front: the island shows itself over it.
    ASSERT_TRUE(x().wait([&] {
        for (auto& s : recorder.payloads("island://foreground"))
            if (s["name"] == "Encima") return true;
        return false;
    }));
    ASSERT_TRUE(x().wait([&] { return top_window() == win(); }));

    // Raised again, the program in front unchanged. The raise is known to
    // have happened from the order's change, not from seeing the other window
    // on top: the island's next check may already have put itself back.
    bool restacked = false;
    const Atom stacking = x().atom("_NET_CLIENT_LIST_STACKING");
    auto note = [&](XEvent& e) {
        if (e.type == PropertyNotify && e.xproperty.atom == stacking) restacked = true;
    };
    XSync(x().d, False);
    for (XEvent old; XPending(x().d) > 0;) XNextEvent(x().d, &old);
    XRaiseWindow(x().d, above);
    XFlush(x().d);
    ASSERT_TRUE(x().wait([&] { return restacked; }, 30s, note));
    EXPECT_TRUE(x().wait([&] { return top_window() == win(); }, 30s, note));

    XDestroyWindow(x().d, above);
    XFlush(x().d);
}

// With nothing changing, the watch waits for the next change with no
// deadline (no look on a timer); a change in front then is seen at once.
TEST_F(IslandX11, TheForegroundWatchRestsUntilSomethingChanges) {
    EventRecorder& recorder = fresh_events();
    Window app = x().window(300, 200, 300, 200, false, true, "Quieta");
    XMapWindow(x().d, app);
    x().activate(app);
    auto named = [&](const char* name) {
        return x().wait([&] {
            for (auto& s : recorder.payloads("island://foreground"))
                if (s["name"] == name) return true;
            return false;
        });
    };
    ASSERT_TRUE(named("Quieta"));
    EXPECT_TRUE(testing::parks_without_deadline(kForegroundThread));

    XStoreName(x().d, app, "Despierta");
    XFlush(x().d);
    EXPECT_TRUE(named("Despierta"));
    EXPECT_TRUE(testing::parks_without_deadline(kForegroundThread));

    XDestroyWindow(x().d, app);
    XFlush(x().d);
}

// The process behind the window in front ends while its window stays (its
// connection held elsewhere): no X event tells, yet the program in front
// becomes unknown and the window is named by its title.
TEST_F(IslandX11, TheProgramInFrontEndingIsSeen) {
    EventRecorder& recorder = fresh_events();
    pid_t child = 0;
    char sleep_program[] = "sleep", forever[] = "600";
    char* argv[] = {sleep_program, forever, nullptr};
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    Window app = x().window(300, 200, 300, 200, false, false, "Huerfana");
    long pid = child;
    XChangeProperty(x().d, app, x().atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(x().d, app);
    x().activate(app);
    auto state_with = [&](const char* exe) {
        return x().wait([&] {
            for (auto& s : recorder.payloads("island://foreground"))
                if (s["name"] == "Huerfana" && s["exe"] == exe) return true;
            return false;
        });
    };
    EXPECT_TRUE(state_with("sleep"));
    // Once the watch has nothing left to look at, nothing on X changes.
    EXPECT_TRUE(testing::parks_without_deadline(kForegroundThread));
    ::kill(child, SIGKILL);
    EXPECT_TRUE(state_with(""));
    ::waitpid(child, nullptr, 0);

    XDestroyWindow(x().d, app);
    XFlush(x().d);
}

TEST_F(IslandX11, FollowsSettingsChanges) {
    EventRecorder& recorder = fresh_events();
    ASSERT_TRUE(settings_set({{"position", {{"anchor", "left"}, {"marginX", 10}}}, {"theme", "dark"}}));
    ASSERT_TRUE(wait_payload(recorder, "island://layout",
                             {{"anchorX", 10.0}, {"align", "left"}, {"marginTop", 6.0}, {"scale", 1.0}}));
    EXPECT_TRUE(x().wait([&] { return x().origin(win()) == std::pair{0, 0}; }));

    // A document that does not fit the typed view puts everything back.
    recorder.clear();
    ASSERT_TRUE(settings_set({{"position", {{"monitor", -1}}}}));
    ASSERT_TRUE(wait_payload(recorder, "island://layout",
                             {{"anchorX", 450.0}, {"align", "center"}, {"marginTop", 6.0}, {"scale", 1.0}}));
    EXPECT_TRUE(x().wait([&] { return x().origin(win()) == std::pair{510, 0}; }));
}

TEST_F(IslandX11, PlacedOnTheChosenMonitor) {
    // Two monitors side by side, each half of the screen.
    x().add_monitor("VENNO-LEFT", 0, 960, 1080);
    const int right = x().add_monitor("VENNO-RIGHT", 960, 960, 1080);
    ASSERT_GE(right, 0);

    EventRecorder& recorder = fresh_events();
    ASSERT_TRUE(settings_set({{"position", {{"monitor", right}}}}));
    EXPECT_TRUE(wait_payload(recorder, "island://layout",
                             {{"anchorX", 450.0}, {"align", "center"}, {"marginTop", 6.0}, {"scale", 1.0}}));
    EXPECT_TRUE(x().wait([&] { return x().origin(win()) == std::pair{990, 0}; }));
    EXPECT_EQ(island().island.geometry().origin_x, 990);

    x().remove_monitor("VENNO-LEFT");
    x().remove_monitor("VENNO-RIGHT");
    ASSERT_TRUE(settings_set(json::object()));
    EXPECT_TRUE(x().wait([&] { return x().origin(win()) == std::pair{510, 0}; }));
}

TEST_F(IslandX11, ProfileMovesTheIslandWhileItsProgramIsInFront) {
    EventRecorder& recorder = fresh_events();
    ASSERT_TRUE(settings_set({{"profiles",
                               {{{"id", "tests"},
                                 {"apps", {own_program()}},
                                 {"titles", {"editor"}},
                                 {"position", {{"anchor", "right"}}}}}}}));
    Window app = x().window(300, 300, 300, 200, false, true, "Mi Editor");
    XMapWindow(x().d, app);
    x().activate(app);
    ASSERT_TRUE(wait_payload(recorder, "island://layout",
                             {{"anchorX", 876.0}, {"align", "right"}, {"marginTop", 6.0}, {"scale", 1.0}}));
    EXPECT_TRUE(x().wait([&] { return x().origin(win()) == std::pair{1020, 0}; }));
    json state;
    ASSERT_TRUE(x().wait([&] {
        for (auto& s : recorder.payloads("island://foreground"))
            if (s["profile"] == "tests") state = s;
        return !state.is_null();
    }));
    EXPECT_EQ(state["name"], "Mi Editor");

    // Its end gives the global position back.
    recorder.clear();
    XDestroyWindow(x().d, app);
    XFlush(x().d);
    ASSERT_TRUE(wait_payload(recorder, "island://layout",
                             {{"anchorX", 450.0}, {"align", "center"}, {"marginTop", 6.0}, {"scale", 1.0}}));
    ASSERT_TRUE(settings_set(json::object()));
}

TEST_F(IslandX11, EmitsOnlyChangesUnlessRefreshed) {
    EventRecorder& recorder = fresh_events();
    island().island.foreground().refresh();  // forgets the last state: the next one is sent even though unchanged
    // An evaluation already under way may still send the state from before.
    std::size_t seen = 0;
    for (; seen < 5 && recorder.wait_for("island://foreground", 5s, seen); ++seen)
        if (island().island.foreground().cached()) break;
    auto current = call("foreground_current");
    ASSERT_TRUE(current.ok);
    ASSERT_FALSE(current.value.is_null());
    EXPECT_EQ(current.value, recorder.payloads("island://foreground").back());

    const auto sent = recorder.payloads("island://foreground").size();
    island().island.foreground().evaluate();  // the same state again: nothing sent
    EXPECT_EQ(recorder.payloads("island://foreground").size(), sent);
}

TEST_F(IslandX11, FocusableIslandTakesTheKeyboard) {
    ASSERT_TRUE(call("island_set_focusable", {{"focusable", true}}).ok);
    EXPECT_TRUE(x().wait([&] { return x().active() == win(); }));
    ASSERT_TRUE(call("island_set_focusable", {{"focusable", false}}).ok);
    // The hint is written on the island's own connection: wait until this
    // connection sees it.
    EXPECT_TRUE(x().wait([&] {
        XWMHints* hints = XGetWMHints(x().d, win());
        bool takes_input = hints == nullptr || hints->input;
        if (hints != nullptr) XFree(hints);
        return !takes_input;
    }));

    // While the island itself is in front the rules change nothing; another
    // program coming to the front hands the decision back to them.
    Window other = x().window(100, 400, 200, 200, false, true, "otra");
    XMapWindow(x().d, other);
    x().activate(other);
    EXPECT_TRUE(x().wait([&] { return x().active() == other; }));
    XDestroyWindow(x().d, other);
    XFlush(x().d);
}

TEST_F(IslandX11, UserHiddenStaysHiddenAcrossEvaluations) {
    EventRecorder& recorder = fresh_events();
    ASSERT_TRUE(call("island_hide").ok);
    ASSERT_TRUE(x().wait([&] { return !x().viewable(win()); }));
    island().island.foreground().refresh();  // re-evaluates and emits, but keeps the window hidden
    auto state = recorder.wait_for("island://foreground");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["visible"], true);
    EXPECT_FALSE(x().viewable(win()));

    island().island.show_by_user();
    ASSERT_TRUE(x().wait([&] { return x().viewable(win()); }));
}

}  // namespace
}  // namespace venno

namespace venno {
namespace {

using xtest::X;
using xtest::xdotool;

// The other side of a drag, as a file manager would play it, from a window
// of the test's own connection.
struct DragSource : xdnd::Source {
    X& x;

    DragSource(X& x_, std::string data_, const char* type)
        : xdnd::Source(x_.d, x_.window(0, 0, 1, 1, false, true, "source"), std::move(data_), type), x(x_) {}
    ~DragSource() {
        XDestroyWindow(x.d, self);
        XFlush(x.d);
    }

    std::function<void(XEvent&)> handler() {
        return [this](XEvent& e) { handle(e); };
    }
    bool position(Window target, int px, int py) {
        xdnd::Source::position(target, px, py);
        return x.wait([&] { return status; }, 30s, handler());
    }
    bool drop(Window target) {
        xdnd::Source::drop(target);
        return x.wait([&] { return finished; }, 30s, handler());
    }
};

// Presses far from the island and drags towards the pill, at a person's pace;
// answers the drop window once it lies under the pointer.
Window drag_towards_pill(X& x) {
    x.move_pointer(100, 800);
    xdotool({"mousedown", "1", "sleep", "0.2"});
    x.move_pointer(800, 60);
    const Window zone = island().drop_zone.window();
    if (zone == 0 || !x.wait([&] { return x.viewable(zone); })) return None;
    Window root = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(x.d, x.root, &root, &child, &rx, &ry, &wx, &wy, &mask);
    return child;
}

TEST_F(IslandX11, FilesDraggedOntoTheIslandAreReported) {
    EventRecorder& recorder = fresh_events();
    ASSERT_TRUE(call("island_set_hit_rect", {{"rect", {300, 0, 300, 40}}}).ok);
    std::string list = "file:///tmp/Informe%20final%20%C3%B1.pdf\r\n";
    std::vector<std::string> expected = {"/tmp/Informe final ñ.pdf"};
    for (int i = 1; i < 250; ++i) {
        list += "file:///tmp/f" + std::to_string(i) + "\r\n";
        if (expected.size() < 200) expected.push_back("/tmp/f" + std::to_string(i));
    }
    DragSource source(x(), list, "text/uri-list");

    const Window target = drag_towards_pill(x());
    ASSERT_EQ(target, island().drop_zone.window()) << "the drop window is not under the pointer";
    source.enter(target);
    ASSERT_TRUE(source.position(target, 800, 60));
    EXPECT_TRUE(source.accepted);
    // Releasing the button drops.
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(source.drop(target));
    EXPECT_TRUE(source.finished_ok);
    EXPECT_TRUE(x().wait([&] { return !x().viewable(target); }));

    auto events = recorder.payloads("island://drop");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], drop_event("enter", expected, 290, 60));
    EXPECT_EQ(events[1], drop_event("over", {}, 290, 60));
    EXPECT_EQ(events[2], drop_event("drop", expected, 290, 60));
}

TEST_F(IslandX11, NoDropWindowOverAHiddenIsland) {
    ASSERT_TRUE(call("island_set_hit_rect", {{"rect", {300, 0, 300, 40}}}).ok);
    const Window zone = island().drop_zone.window();
    ASSERT_NE(zone, 0u);
    ASSERT_TRUE(call("island_hide").ok);
    ASSERT_TRUE(x().wait([&] { return !x().viewable(win()); }));

    // A drag from far away up to the pill's place, held there a while: the
    // window below keeps the drag.
    x().move_pointer(100, 800);
    xdotool({"mousedown", "1", "sleep", "0.2"});
    x().move_pointer(800, 60);
    xdotool({"sleep", "0.5"});
    EXPECT_FALSE(x().viewable(zone));
    EXPECT_FALSE(island().drop_zone.request().show);

    // Shown again under the same drag, the island takes it.
    island().island.show_by_user();
    EXPECT_TRUE(x().wait([&] { return x().viewable(zone); }));
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(x().wait([&] { return !x().viewable(zone); }));
}

TEST_F(IslandX11, TextDraggedOverTheIslandIsRefused) {
    EventRecorder& recorder = fresh_events();
    ASSERT_TRUE(call("island_set_hit_rect", {{"rect", {300, 0, 300, 40}}}).ok);
    DragSource source(x(), "solo texto", "text/plain");

    const Window target = drag_towards_pill(x());
    ASSERT_EQ(target, island().drop_zone.window());
    source.enter(target);
    ASSERT_TRUE(source.position(target, 800, 60));
    EXPECT_FALSE(source.accepted);
    source.leave(target);
    ASSERT_TRUE(recorder.wait_for("island://drop"));
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(x().wait([&] { return !x().viewable(target); }));  // the release hides it

    EXPECT_EQ(recorder.payloads("island://drop"), (std::vector<json>{drop_event("leave", {}, 0, 0)}));
}

}  // namespace
}  // namespace venno
