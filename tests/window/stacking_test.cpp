// Whether the island is on top when no window manager keeps a stacking list:
// the server's own order of the root's children decides, so the island is
// raised only when something came over it, not on every evaluation.
#include <gtest/gtest.h>

#include "window/island.h"
#include "window/x11_linux.h"
#include "window/xtest.h"  // last: Xlib's macros clash with names above

namespace venno {
namespace {

using xtest::X;

// Read afresh on every question, or kept by a thread that follows the root
// window's events between questions (as the foreground watch does): the
// same answers either way.
void check_steps(bool follow_root) {
    X x;
    ASSERT_NE(x.d, nullptr);
    Display* own = x11::display();
    ASSERT_NE(own, nullptr);
    if (follow_root) x11::follow_root(own);
    // Takes in what this thread's connection was told of the steps so far.
    auto catch_up = [&] {
        XSync(own, False);
        while (XPending(own) > 0) {
            XEvent e;
            XNextEvent(own, &e);
            x11::note_root(own, e);
        }
    };
    const Window island = x.window(0, 0, 200, 40, false, true, "isla");
    XMapWindow(x.d, island);
    // Created later, so above the island in the server's order.
    const Window other = x.window(100, 0, 200, 40, false, false, "otra");
    const Window beside = x.window(900, 500, 50, 50, false, false, "lejos");
    XSync(x.d, False);
    ASSERT_FALSE(x.has_property(x.root, "_NET_CLIENT_LIST_STACKING")) << "a window manager keeps a stacking list";
    Window late = None;

    struct Step {
        const char* what;
        std::function<void()> act;
        bool on_top;
    };
    const Step steps[] = {
        {"windows made after it", [] {}, false},
        {"raised over them", [&] { XRaiseWindow(x.d, island); }, true},
        {"another shown over it", [&] { XMapRaised(x.d, other); }, false},
        {"raised again", [&] { XRaiseWindow(x.d, island); }, true},
        {"one far from it shown over it", [&] { XMapRaised(x.d, beside); }, false},
        {"lowered under everything", [&] { XLowerWindow(x.d, island); }, false},
        {"raised last", [&] { XRaiseWindow(x.d, island); }, true},
        {"a window made after it", [&] { late = x.window(300, 300, 50, 50, false, false, "nueva"); }, false},
        {"over it once more", [&] { XRaiseWindow(x.d, island); }, true},
        {"the others gone",
         [&] {
             XDestroyWindow(x.d, late);
             XDestroyWindow(x.d, other);
         },
         true},
        {"lowered under the last one", [&] { XLowerWindow(x.d, island); }, false},
        {"the last one gone", [&] { XDestroyWindow(x.d, beside); }, true},
    };
    for (const auto& step : steps) {
        step.act();
        XSync(x.d, False);
        catch_up();
        EXPECT_EQ(island_os::on_top(IslandWindow{.id = island}), step.on_top) << step.what;
    }
    XDestroyWindow(x.d, island);
    XCloseDisplay(x.d);
}

TEST(IslandStacking, WithoutAWindowManagerTheServersOrderCounts) { check_steps(false); }

TEST(IslandStacking, AThreadFollowingTheRootKeepsTheOrderUntilItChanges) { check_steps(true); }

}  // namespace
}  // namespace venno
