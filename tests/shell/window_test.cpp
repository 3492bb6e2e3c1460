/*
 * Builds the application from its configuration and checks the "island" window as the X server
 * reports it once it is mapped. The test shows the window from the event loop's start callback,
 * and a map-event handler reads the window-manager state atoms, the Motif hints, the geometry, the
 * depth and the title into a Seen record. That handler then ends the loop with code 0. A 30-second
 * timer ends it with 3 instead, so a nonzero code means the window never mapped.
 */
#include <gtest/gtest.h>
// Xlib after GoogleTest: its None macro breaks GoogleTest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "shell/shell.h"

namespace venno {
namespace {

// Reads up to 64 32-bit items of a window property. Xlib hands format-32 data back as an array of
// longs, so it is copied out as unsigned long. A failed read or an absent property gives an empty
// vector.
std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        auto* longs = reinterpret_cast<unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    // Xlib allocates the returned buffer, so it is freed whenever the call set it.
    if (data) XFree(data);
    return values;
}

// on_map fills this record while the loop runs, and the test checks it after the loop returns.
struct Seen {
    bool hidden_at_creation = false;
    bool mapped = false;
    std::vector<std::string> states;
    std::vector<unsigned long> motif;
    int width = 0, height = 0, depth = 0;
    std::string title;
};

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* seen = static_cast<Seen*>(data);
    seen->mapped = true;
    GdkWindow* gdk = gtk_widget_get_window(widget);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
    Window xid = GDK_WINDOW_XID(gdk);
    for (unsigned long atom : property(display, xid, "_NET_WM_STATE", XA_ATOM)) {
        char* name = XGetAtomName(display, atom);
        seen->states.push_back(name);
        XFree(name);
    }
    // The Motif hints are read as flags, functions, decorations, and so on. Bit 2 of the flags
    // says the decorations field counts, and a zero decorations field means no frame.
    seen->motif = property(display, xid, "_MOTIF_WM_HINTS", AnyPropertyType);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, xid, &attributes);
    seen->width = attributes.width;
    seen->height = attributes.height;
    seen->depth = attributes.depth;
    seen->title = gtk_window_get_title(GTK_WINDOW(widget));
    request_exit(0);
    return FALSE;
}

// The configured window as the X server sees it: created hidden, then shown
// above others, out of the taskbar, without decorations, 900 × 640, with an
// alpha channel for its transparent background.
TEST(IslandWindow, CreatedFromTheConfiguration) {
    ASSERT_TRUE(build_application({}));
    Seen seen;
    g_timeout_add_seconds(30, [](gpointer) -> gboolean {
        request_exit(3);
        return G_SOURCE_REMOVE;
    }, nullptr);
    int code = run_event_loop([&]() -> Result<void> {
        GtkWindow* window = find_window("island");
        if (window == nullptr) return fail("no island window");
        EXPECT_EQ(find_window("other"), nullptr);
        // This is read before the show call below, which proves the configuration created the
        // window hidden.
        seen.hidden_at_creation = !gtk_widget_get_visible(GTK_WIDGET(window));
        g_signal_connect(window, "map-event", G_CALLBACK(on_map), &seen);
        gtk_widget_show(GTK_WIDGET(window));
        return {};
    });
    EXPECT_EQ(code, 0) << "the window was never mapped";
    EXPECT_TRUE(seen.hidden_at_creation);
    ASSERT_TRUE(seen.mapped);
    EXPECT_NE(std::find(seen.states.begin(), seen.states.end(), "_NET_WM_STATE_ABOVE"), seen.states.end());
    EXPECT_NE(std::find(seen.states.begin(), seen.states.end(), "_NET_WM_STATE_SKIP_TASKBAR"), seen.states.end());
    ASSERT_GE(seen.motif.size(), 3u);
    EXPECT_TRUE(seen.motif[0] & 2) << "decorations hint present";
    EXPECT_EQ(seen.motif[2], 0u) << "no decorations";
    EXPECT_EQ(seen.width, 900);
    EXPECT_EQ(seen.height, 640);
    // A depth of 32 comes from an ARGB visual.
    EXPECT_EQ(seen.depth, 32);
    EXPECT_EQ(seen.title, "Venno Island");
}

}  // namespace
}  // namespace venno
