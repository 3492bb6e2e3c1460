// Idle cost of the island's watcher threads: a bare WebKitGTK page, alone or
// with the island attached to its window and the cursor, drop-zone and
// foreground threads running, left without input for a while. Prints the
// CPU time the process used as JSON (run by bench/window_idle).
//   bench_window_idle peer|island SECONDS
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kernel/threads.h"
#include "window/cursor.h"
#include "window/dropzone.h"
#include "window/foreground.h"
#include "window/island.h"
#include "window/island_state.h"

namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU time of each thread of the process (ns, from the scheduler), so a
// regression shows which watcher it comes from.
std::string thread_times() {
    std::string out;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm"), sched(task.path() / "schedstat");
        std::string name;
        unsigned long long ns = 0;
        std::getline(comm, name);
        sched >> ns;
        if (!out.empty()) out += ", ";
        out += "\"" + name + "\": " + std::to_string(ns / 1000);
    }
    return "{" + out + "}";
}

// The island and its watchers as the program wires them: the drop window
// follows the island, the cursor watch both.
struct IslandParts {
    venno::Island island;
    venno::DropZone drop_zone{island};
    venno::CursorWatch cursor{island, drop_zone};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s peer|island SECONDS\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int seconds = std::atoi(argv[2]);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_default_size(window, 900, 640);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window))))
        gtk_widget_set_visual(GTK_WIDGET(window), rgba);
    GtkWidget* view = webkit_web_view_new();
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<html><body><div>Venno</div></body></html>", nullptr);

    if (mode == "island") {
        venno::install_main_runner([](std::function<void()> fn) {
            auto* job = new std::function<void()>(std::move(fn));
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    (*static_cast<std::function<void()>*>(data))();
                    return G_SOURCE_REMOVE;
                },
                job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        });
        gtk_widget_show(view);
        // Never destroyed: its watchers run for the life of the process.
        auto* parts = new IslandParts;
        if (auto attached = parts->island.attach_toolkit_window(window); !attached) {
            std::fprintf(stderr, "%s\n", attached.error().c_str());
            return 1;
        }
        parts->island.layout();
        // The pill as the front end declares it at rest.
        parts->island.state().with_locked([](venno::IslandState& s) { s.geometry.hit = {360, 6, 180, 36}; });
        parts->island.apply_style();
        if (!parts->cursor.start() || !parts->drop_zone.start() || !parts->island.foreground().start()) {
            std::fprintf(stderr, "threads\n");
            return 1;
        }
    } else {
        gtk_widget_show_all(GTK_WIDGET(window));
    }

    // Measured after start-up settles, over the idle period alone.
    static double start = 0.0;
    g_timeout_add_seconds(
        2,
        [](gpointer) -> gboolean {
            start = cpu_seconds();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    g_timeout_add_seconds(
        2 + seconds,
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    gtk_main();
    std::printf("{\"mode\": \"%s\", \"seconds\": %d, \"cpuSeconds\": %.4f, \"threadMicros\": %s}\n", mode.c_str(),
                seconds, cpu_seconds() - start, thread_times().c_str());
    std::fflush(stdout);
    std::_Exit(0);  // the watcher threads run for the life of the process
}
