/*
 * Starts a GTK file drag from a web-view widget. A heap Drag holds the file URIs, and three signal
 * handlers on the widget share it: one serves the data, one notes a failure, and the last frees
 * the Drag and sends the drop result. begin connects them before starting the drag and undoes that
 * if the drag cannot start; the picture is attached afterwards.
 */
#include <gtk/gtk.h>

#include "kernel/events.h"
#include "system/dragout.h"
#include "platform/glib.h"
#include "system/gio_linux.h"

namespace venno::dragout_os {
namespace {

// The info numbers GTK passes back to on_data_get, telling which of the two offered formats the
// drop target asked for.
enum Target : guint { kUriList = 1, kGnomeCopied = 2 };

// One drag in flight: what it offers and whether GTK reported it failed.
struct Drag {
    std::vector<std::string> uris;
    bool failed = false;
};

// The pointers into drag->uris stay valid because the Drag lives until on_end; the list ends in a
// null entry, as gtk_selection_data_set_uris needs.
void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer user) {
    auto* drag = static_cast<Drag*>(user);
    if (info == kUriList) {
        std::vector<gchar*> list;
        for (auto& u : drag->uris) list.push_back(u.data());
        list.push_back(nullptr);
        gtk_selection_data_set_uris(data, list.data());
    } else if (info == kGnomeCopied) {
        // File managers paste these as a copy of the files.
        std::string text = "copy";
        for (const auto& u : drag->uris) text += "\n" + u;
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                               reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
    }
}

// Returning FALSE leaves GTK's own failure handling in place; the flag is read later in on_end.
gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer user) {
    static_cast<Drag*>(user)->failed = true;
    return FALSE;
}

void on_end(GtkWidget* widget, GdkDragContext* context, gpointer user) {
    auto* drag = static_cast<Drag*>(user);
    // A drop counts only when no failure was reported and the target confirmed it.
    const bool dropped = !drag->failed && gdk_drag_drop_succeeded(context);
    // Handlers are disconnected before the delete so no later signal reaches freed memory.
    g_signal_handlers_disconnect_by_data(widget, drag);
    delete drag;
    emit_bool(kDragEndEvent, dropped);
}

glib::Ref<GdkPixbuf> pixbuf_of(const std::string& png) {
    glib::Ref<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return {};
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    // If either step fails there is no pixbuf, and begin then keeps GTK's default drag icon.
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    return glib::Ref<GdkPixbuf>::share(pixbuf);  // the loader keeps its own
}

}  // namespace

Result<void> begin(void* window, const std::vector<std::string>& paths, const std::string& png) {
    GtkWidget* widget = GTK_WIDGET(window);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (gdk_window == nullptr) return fail("la ventana no está en pantalla");
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return fail("no hay puntero");
    // The drag follows a press that is still held; once the button is up
    // there is nothing left to drag.
    GdkModifierType mask{};
    gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &mask);
    // Example: a release between the click and this call fails here, before anything is allocated
    // or connected.
    if ((mask & GDK_BUTTON1_MASK) == 0) return fail("el botón del ratón ya no está pulsado");

    auto* drag = new Drag;
    for (const auto& p : paths) drag->uris.push_back(gio::uri_of(p));
    static const GtkTargetEntry kTargets[] = {
        {const_cast<gchar*>("text/uri-list"), 0, kUriList},
        {const_cast<gchar*>("x-special/gnome-copied-files"), 0, kGnomeCopied},
    };
    GtkTargetList* targets = gtk_target_list_new(kTargets, G_N_ELEMENTS(kTargets));
    g_signal_connect(widget, "drag-data-get", G_CALLBACK(on_data_get), drag);
    g_signal_connect(widget, "drag-failed", G_CALLBACK(on_failed), drag);
    g_signal_connect(widget, "drag-end", G_CALLBACK(on_end), drag);
    // Button 1 with no event and coordinates -1, -1 lets GTK take the start position from the
    // pointer.
    GdkDragContext* context = gtk_drag_begin_with_coordinates(widget, targets, GDK_ACTION_COPY, 1, nullptr, -1, -1);
    gtk_target_list_unref(targets);
    // No drag means no handler will ever run, so the Drag is released here.
    if (context == nullptr) {
        g_signal_handlers_disconnect_by_data(widget, drag);
        delete drag;
        return fail("no se pudo empezar a arrastrar");
    }
    if (auto picture = pixbuf_of(png))
        gtk_drag_set_icon_pixbuf(context, picture.get(), gdk_pixbuf_get_width(picture.get()) / 2,
                                 gdk_pixbuf_get_height(picture.get()) / 2);
    return {};
}

}  // namespace venno::dragout_os
