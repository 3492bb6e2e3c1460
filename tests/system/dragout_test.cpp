// Dragging held files out: a GTK window as the island, a GTK drop target
// beside it, and xdotool's real pointer pressing, moving and letting go.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <filesystem>

#include "kernel/threads.h"
#include "support/call.h"
#include "support/event_recorder.h"
#include "support/glib_main.h"
#include "support/scratch.h"
#include "system/dragout.h"
#include "window/xtest.h"  // last: Xlib's macros clash with names above

namespace venno {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Shared desktop for the drag tests: an undecorated 300×200 island at (100,100) and a drop target
// at (600,100). The island spans x 100–400 and the target x 600–900, both at y 100–300.
struct Desk {
    xtest::X x;
    GtkWidget* source = nullptr;
    GtkWidget* target = nullptr;
    // URIs of the most recent drop, replaced on each drop.
    std::vector<std::string> received;
    int drops = 0;
    // Set by the island's drag-begin; press_and_drag clears it before each drag.
    bool began = false;
    // Finds the island's window as the shell finds a web view's.
    DragOutService service{[this](std::string_view label) -> void* { return label == "island" ? source : nullptr; }};
    // Taken once, right after service is built; the lookup lambda reads source only when it is
    // called, so it sees the window the constructor creates later.
    std::vector<CommandEntry> commands = service.commands();

    Desk() {
        // On any failure the constructor returns without windows, so ready() is false and each
        // test stops at its first assertion.
        if (x.d == nullptr || !gtk_init_check(nullptr, nullptr) || !x.wait_for_window_manager()) return;
        testing::post_main_calls_to_glib();
        // Installed as x's idle hook, so GLib and GTK work keeps being dispatched while x.wait
        // polls.
        x.idle = testing::drain_glib;
        source = make_window(100, 100);
        target = make_window(600, 100);
        static GtkTargetEntry uris = {const_cast<gchar*>("text/uri-list"), 0, 0};
        // The target accepts only text/uri-list, as a copy; GTK_DEST_DEFAULT_ALL has GTK request
        // the data on a drop, which then raises drag-data-received.
        gtk_drag_dest_set(target, GTK_DEST_DEFAULT_ALL, &uris, 1, GDK_ACTION_COPY);
        g_signal_connect(
            target, "drag-data-received",
            G_CALLBACK(+[](GtkWidget*, GdkDragContext*, int, int, GtkSelectionData* data, guint, guint, gpointer self) {
                auto* desk = static_cast<Desk*>(self);
                // The list may be null: the loop guard skips it and g_strfreev accepts null.
                gchar** list = gtk_selection_data_get_uris(data);
                desk->received.clear();
                for (gchar** u = list; u != nullptr && *u != nullptr; ++u) desk->received.emplace_back(*u);
                g_strfreev(list);
                desk->drops++;
            }),
            this);
        g_signal_connect(source, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer self) {
                             static_cast<Desk*>(self)->began = true;
                         }),
                         this);
        // Blocks for up to 20 s until both windows have a GdkWindow and X reports both as
        // viewable.
        x.wait(
            [&] {
                return gtk_widget_get_window(source) != nullptr && gtk_widget_get_window(target) != nullptr &&
                       x.viewable(GDK_WINDOW_XID(gtk_widget_get_window(source))) &&
                       x.viewable(GDK_WINDOW_XID(gtk_widget_get_window(target)));
            },
            20s);
    }

    static GtkWidget* make_window(int x, int y) {
        GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(w), 300, 200);
        gtk_window_move(GTK_WINDOW(w), x, y);
        gtk_widget_show_all(w);
        return w;
    }

    // Checks only that the island exists and the target has a GdkWindow; viewability was already
    // waited for in the constructor.
    bool ready() const { return source != nullptr && gtk_widget_get_window(target) != nullptr; }
};

// Built on first use and kept for every later test, so received, drops and began carry over from
// one test to the next.
Desk& desk() {
    static Desk d;
    return d;
}

// The file URI the target is expected to receive, built by plain concatenation with no escaping.
std::string uri_of(const fs::path& p) { return "file://" + p.string(); }

// Presses over the island, asks for the drag and waits for it to start.
bool press_and_drag(Desk& d, const std::vector<std::string>& paths, testing::Answer& answer) {
    // began is cleared first so that a drag-begin from an earlier test cannot count.
    d.began = false;
    // Button 1 goes down at (200,200), inside the island, before the command is sent; the 100 ms
    // wait uses a predicate that is never true, so it is only a pause that still lets GTK run.
    xtest::xdotool({"mousemove", "200", "200"});
    xtest::xdotool({"mousedown", "1"});
    d.x.wait([] { return false; }, 100ms);  // let GTK see the press
    answer = testing::call_command(d.commands, "shelf_drag_out", {{"paths", paths}});
    // Returns false when the command is refused or when drag-begin does not arrive within 20 s.
    return answer.ok && d.x.wait([&] { return d.began; }, 20s);
}

TEST(DragOut, FilesStillThereArriveAndTheEndSaysDropped) {
    Desk& d = desk();
    ASSERT_TRUE(d.ready());
    testing::ScratchDir dir;
    testing::write_file(dir / "two.txt", "2");
    testing::write_file(dir / "three.txt", "3");
    testing::EventRecorder events;
    testing::Answer answer;
    // gone.txt is never written; the check at the end expects only the two existing files, in the
    // order they were given.
    ASSERT_TRUE(press_and_drag(
        d, {(dir / "gone.txt").string(), (dir / "two.txt").string(), (dir / "three.txt").string()}, answer))
        << answer.error;
    EXPECT_EQ(answer.value, nullptr);
    // (700,200) lies inside the target; after a pause, a second small move gives the target fresh
    // motion before the button is released.
    xtest::xdotool({"mousemove", "700", "200"});
    d.x.wait([] { return false; }, 200ms);
    xtest::xdotool({"mousemove", "710", "210"});
    xtest::xdotool({"mouseup", "1"});
    ASSERT_TRUE(d.x.wait([&] { return !events.payloads("shelf://drag-end").empty(); }, 20s));
    // A single drag-end payload of true means the drop was accepted.
    EXPECT_EQ(events.payloads("shelf://drag-end"), std::vector<json>{true});
    EXPECT_EQ(d.received, (std::vector<std::string>{uri_of(dir / "two.txt"), uri_of(dir / "three.txt")}));
}

TEST(DragOut, EscapeEndsItNotDropped) {
    Desk& d = desk();
    ASSERT_TRUE(d.ready());
    testing::ScratchDir dir;
    testing::write_file(dir / "one.txt", "1");
    testing::EventRecorder events;
    testing::Answer answer;
    ASSERT_TRUE(press_and_drag(d, {(dir / "one.txt").string()}, answer)) << answer.error;
    // Escape cancels the drag while the button is still held; releasing it afterwards leaves the
    // pointer up for the next test.
    xtest::xdotool({"key", "Escape"});
    ASSERT_TRUE(d.x.wait([&] { return !events.payloads("shelf://drag-end").empty(); }, 20s));
    xtest::xdotool({"mouseup", "1"});
    // false: the drag ended without a drop.
    EXPECT_EQ(events.payloads("shelf://drag-end"), std::vector<json>{false});
}

TEST(DragOut, NothingLeftOrButtonUpMeansNoDrag) {
    Desk& d = desk();
    ASSERT_TRUE(d.ready());
    testing::ScratchDir dir;
    testing::EventRecorder events;
    // A list in which every path is gone is refused before any drag starts.
    auto answer = testing::call_command(d.commands, "shelf_drag_out", {{"paths", {(dir / "gone").string()}}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "Los archivos ya no existen");

    testing::write_file(dir / "one.txt", "1");
    // A lookup that knows no such web view.
    DragOutService nowhere([](std::string_view) -> void* { return nullptr; });
    // With an existing file, the refusal now comes from the window lookup, which finds no island.
    answer = testing::call_command(nowhere.commands(), "shelf_drag_out", {{"paths", {(dir / "one.txt").string()}}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "La ventana island no es una vista web");
    // With the button released, asking the platform layer to begin a drag fails, and no drag-end
    // event appears within 100 ms.
    xtest::xdotool({"mouseup", "1"});
    auto started = dragout_os::begin(d.source, {(dir / "one.txt").string()}, std::string(builtin_drag_image()));
    EXPECT_FALSE(started);
    d.x.wait([] { return false; }, 100ms);
    EXPECT_TRUE(events.payloads("shelf://drag-end").empty());
    // Bytes 1 to 3 of the built-in image read PNG, as in a PNG file's header.
    EXPECT_EQ(builtin_drag_image().substr(1, 3), "PNG");
}

}  // namespace
}  // namespace venno
