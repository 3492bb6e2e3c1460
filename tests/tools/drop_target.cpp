// A window that takes dropped files, as a file manager's folder would: the
// end-to-end tests drag files out of the island onto it with the real pointer.
//
//   drop_target X Y
//
// Shows a 360 x 240 window named "Venno Drop Target" at (X, Y) that accepts
// text/uri-list by copy. Prints, one line each:
//   "ready 0x<window>"  once it is on the screen,
//   "over"              at the first drag that moves over it,
//   "dropped URI..."    for each drop, the URIs separated by tabs.
// Runs until it is killed.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(widget))));
    say(std::string("ready ") + id);
    return FALSE;
}

gboolean on_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer seen) {
    if (*static_cast<bool*>(seen) == false) {
        *static_cast<bool*>(seen) = true;
        say("over");
    }
    return FALSE;  // the default handling answers the source
}

void on_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer) {
    std::string line = "dropped";
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** u = uris; u != nullptr && *u != nullptr; ++u) line += (u == uris ? " " : "\t") + std::string(*u);
    g_strfreev(uris);
    say(line);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: drop_target X Y\n");
        return 2;
    }
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "drop_target: cannot open the display\n");
        return 1;
    }
    static bool seen = false;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Venno Drop Target");
    gtk_window_set_default_size(GTK_WINDOW(window), 360, 240);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    static GtkTargetEntry uris = {const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, &uris, 1, GDK_ACTION_COPY);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
    g_signal_connect(window, "drag-motion", G_CALLBACK(on_motion), &seen);
    g_signal_connect(window, "drag-data-received", G_CALLBACK(on_received), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
