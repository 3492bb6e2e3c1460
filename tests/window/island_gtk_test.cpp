// The island as a real GTK window: GTK shows, hides, places and stacks it
// through the main loop, while the watcher threads decide.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "kernel/settings/settings.h"
#include "kernel/threads.h"
#include "support/glib_main.h"
#include "window/cursor.h"
#include "window/dropzone.h"
#include "window/foreground.h"
#include "window/island.h"
#include "window/xtest.h"  // last: Xlib's macros clash with names above

namespace venno {
namespace {

using namespace std::chrono_literals;
using xtest::X;

struct GtkIsland {
    X x;
    Island island;
    DropZone drop_zone{island};
    CursorWatch cursor{island, drop_zone};
    GtkWindow* window = nullptr;
    Window xid = None;

    GtkIsland() {
        if (x.d == nullptr || !gtk_init_check(nullptr, nullptr) || !x.wait_for_window_manager()) return;
        settings_load(std::filesystem::path(std::getenv("HOME")) / "venno");
        // As the program does: every hop to the main loop is an idle call.
        testing::post_main_calls_to_glib();
        x.idle = testing::drain_glib;
        window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_decorated(window, FALSE);
        gtk_window_set_default_size(window, 900, 640);
        // As the shell makes it: 900 × 640 asked for.
        gtk_widget_set_size_request(GTK_WIDGET(window), 900, 640);
        gtk_window_set_resizable(window, FALSE);  // undone by the attach
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window))))
            gtk_widget_set_visual(GTK_WIDGET(window), rgba);
        if (!island.attach_toolkit_window(window)) return;
        xid = island.window()->id;
        island.layout();
        if (!cursor.start() || !cursor.wait_ready() || !island.foreground().start()) xid = None;
    }
};

GtkIsland& island() {
    static GtkIsland i;
    return i;
}

class IslandGtk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(island().xid, None) << "no GTK island: display, window manager or threads"; }
    X& x() { return island().x; }
};

TEST_F(IslandGtk, ShownByTheRulesAtTheTopEdgeAndClickThrough) {
    auto* widget = GTK_WIDGET(island().window);
    ASSERT_TRUE(x().wait([&] { return gtk_widget_get_visible(widget) && x().viewable(island().xid); }));
    EXPECT_TRUE(x().wait([&] { return x().origin(island().xid) == std::pair{510, 0}; }));
    int w = 0, h = 0;
    gtk_window_get_size(island().window, &w, &h);
    EXPECT_EQ(std::pair(w, h), std::pair(900, 640));
    EXPECT_FALSE(gtk_window_get_accept_focus(island().window));
    EXPECT_TRUE(x().has_property(island().xid, "_NET_WM_STATE"));

    // Nothing solid yet: the pointer over the island belongs to the desktop.
    xtest::xdotool({"mousemove", "700", "100"});
    EXPECT_TRUE(x().wait([&] { return x().pointer_window() == None; }));
}

TEST_F(IslandGtk, HiddenByGtkOverAFullScreenWindow) {
    auto* widget = GTK_WIDGET(island().window);
    ASSERT_TRUE(x().wait([&] { return gtk_widget_get_visible(widget); }));
    Window app = x().window(100, 100, 300, 200, false, false, "juego");
    XMapWindow(x().d, app);
    x().activate(app);
    x().fullscreen(app, true);
    EXPECT_TRUE(x().wait([&] { return !gtk_widget_get_visible(widget); }));
    XDestroyWindow(x().d, app);
    XFlush(x().d);
    EXPECT_TRUE(x().wait([&] { return gtk_widget_get_visible(widget) && x().viewable(island().xid); }));
}

TEST_F(IslandGtk, NeverWiderThanANarrowMonitor) {
    // The size as X has it and as GTK has it: GTK learns of a new size a
    // moment after the server.
    auto size_is = [&](int width, int height) {
        XWindowAttributes a{};
        XGetWindowAttributes(x().d, island().xid, &a);
        int w = 0, h = 0;
        gtk_window_get_size(island().window, &w, &h);
        return a.width == width && a.height == height && w == width && h == height;
    };
    const int narrow = x().add_monitor("VENNO-NARROW", 1000, 800, 600);
    ASSERT_GE(narrow, 0);

    ASSERT_TRUE(settings_set({{"position", {{"monitor", narrow}}}}));
    EXPECT_TRUE(x().wait([&] { return size_is(800, 640) && x().origin(island().xid) == std::pair{1000, 0}; }));

    x().remove_monitor("VENNO-NARROW");
    ASSERT_TRUE(settings_set(json::object()));
    EXPECT_TRUE(x().wait([&] { return size_is(900, 640) && x().origin(island().xid) == std::pair{510, 0}; }));
}

// The window manager's close destroys the window while its island lives on
// until the program has wound down: the island still lets go of it cleanly.
TEST_F(IslandGtk, OutlivesItsClosedWindow) {
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    auto closed = std::make_unique<Island>();
    ASSERT_TRUE(closed->attach_toolkit_window(window));
    testing::drain_glib();
    gtk_widget_destroy(GTK_WIDGET(window));
    testing::drain_glib();
    // A freed window shows as GLib's warnings about invalid instances.
    const GLogLevelFlags fatal = g_log_set_always_fatal(
        static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    closed.reset();
    g_log_set_always_fatal(fatal);
}

}  // namespace
}  // namespace venno
