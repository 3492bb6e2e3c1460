// The real window and web view, in a test binary of their own: a JavaScript
// engine started earlier in the same process (as the page-script tests do)
// keeps WebKit's pages from ever loading.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its None macro breaks GoogleTest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <webkit2/webkit2.h>

#include <string>
#include <thread>
#include <vector>

#include "kernel/events.h"
#include "kernel/threads.h"
#include "shell/shell.h"
#include "shell/shell_gtk.h"

namespace venno {
namespace {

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
    if (data) XFree(data);
    return values;
}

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
    seen->motif = property(display, xid, "_MOTIF_WM_HINTS", AnyPropertyType);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, xid, &attributes);
    seen->width = attributes.width;
    seen->height = attributes.height;
    seen->depth = attributes.depth;
    seen->title = gtk_window_get_title(GTK_WINDOW(widget));
    return FALSE;
}

struct Delivery {
    bool loaded = false;
    std::string heard;
};

void on_heard(GObject* view, GAsyncResult* result, gpointer data) {
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (value != nullptr) {
        char* text = jsc_value_to_json(value, 0);
        static_cast<Delivery*>(data)->heard = text ? text : "";
        g_free(text);
        g_object_unref(value);
    }
    request_exit(0);
}

// Once the page is up, events emitted on a worker thread must reach its
// listeners through the main loop, in order.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* delivery = static_cast<Delivery*>(data);
    delivery->loaded = true;
    const char* listen = "window.heard = []; window.__VENNO_HOST__.listen('test://ping', (p) => heard.push(p));";
    webkit_web_view_evaluate_javascript(view, listen, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    std::thread([] {
        for (int n = 1; n <= 3; ++n) emit_json("test://ping", json{{"n", n}});
        emit_json("test://other", json(true));
    }).join();
    // Queued behind the events' own hops, so it reads what they delivered.
    run_on_main([view, delivery] {
        webkit_web_view_evaluate_javascript(view, "heard", -1, nullptr, nullptr, nullptr, on_heard, delivery);
    });
}

// The configured window as the X server sees it: created hidden, then shown
// above others, out of the taskbar, without decorations, 900 × 640, with an
// alpha channel for its transparent background; and its page, served from the
// executable, hearing events emitted on another thread.
TEST(IslandWindow, CreatedFromTheConfiguration) {
    ASSERT_TRUE(build_application({}));
    Seen seen;
    Delivery delivery;
    // Only a guard against a page that never loads: a sanitizer build on a
    // loaded two-core machine may take a minute to start WebKit.
    g_timeout_add_seconds(
        240,
        [](gpointer) -> gboolean {
            request_exit(3);
            return G_SOURCE_REMOVE;
        },
        nullptr);
    int code = run_event_loop([&]() -> Result<void> {
        GtkWindow* window = find_window("island");
        if (window == nullptr) return fail("no island window");
        EXPECT_EQ(find_window("other"), nullptr);
        seen.hidden_at_creation = !gtk_widget_get_visible(GTK_WIDGET(window));
        g_signal_connect(window, "map-event", G_CALLBACK(on_map), &seen);
        install_bridge_event_sink();
        g_signal_connect(gtk_bin_get_child(GTK_BIN(window)), "load-changed", G_CALLBACK(on_load_changed), &delivery);
        gtk_widget_show(GTK_WIDGET(window));
        return {};
    });
    install_event_sink(nullptr);
    EXPECT_EQ(code, 0) << "the page never answered";
    EXPECT_TRUE(delivery.loaded);
    EXPECT_EQ(json::parse(delivery.heard.empty() ? "null" : delivery.heard),
              json::parse(R"([{"n":1},{"n":2},{"n":3}])"));
    EXPECT_TRUE(seen.hidden_at_creation);
    ASSERT_TRUE(seen.mapped);
    EXPECT_NE(std::find(seen.states.begin(), seen.states.end(), "_NET_WM_STATE_ABOVE"), seen.states.end());
    EXPECT_NE(std::find(seen.states.begin(), seen.states.end(), "_NET_WM_STATE_SKIP_TASKBAR"), seen.states.end());
    ASSERT_GE(seen.motif.size(), 3u);
    EXPECT_TRUE(seen.motif[0] & 2) << "decorations hint present";
    EXPECT_EQ(seen.motif[2], 0u) << "no decorations";
    EXPECT_EQ(seen.width, 900);
    EXPECT_EQ(seen.height, 640);
    EXPECT_EQ(seen.depth, 32);
    EXPECT_EQ(seen.title, "Venno Island");
}

}  // namespace
}  // namespace venno
