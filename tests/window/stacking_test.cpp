// Whether the island is on top when no window manager keeps a stacking list:
// the server's own order of the root's children decides, so the island is
// raised only when something came over it, not on every evaluation.
#include <gtest/gtest.h>

#include "window/island.h"
#include "window/xtest.h"  // last: Xlib's macros clash with names above

namespace venno {
namespace {

using xtest::X;

TEST(IslandStacking, WithoutAWindowManagerTheServersOrderCounts) {
    X x;
    ASSERT_NE(x.d, nullptr);
    const Window island = x.window(0, 0, 200, 40, false, true, "isla");
    XMapWindow(x.d, island);
    // Created later, so above the island in the server's order.
    const Window other = x.window(100, 0, 200, 40, false, false, "otra");
    const Window beside = x.window(900, 500, 50, 50, false, false, "lejos");
    XSync(x.d, False);
    ASSERT_FALSE(x.has_property(x.root, "_NET_CLIENT_LIST_STACKING")) << "a window manager keeps a stacking list";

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
    };
    for (const auto& step : steps) {
        step.act();
        XSync(x.d, False);
        EXPECT_EQ(island_os::on_top(IslandWindow{.id = island}), step.on_top) << step.what;
    }
    XCloseDisplay(x.d);
}

}  // namespace
}  // namespace venno
