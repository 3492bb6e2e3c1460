// The clipboard on X11 through GTK: "owner-change" (XFixes) tells of every
// new owner; targets and data are asked asynchronously on the main loop, and
// what was read goes to the watcher's queue at once. Every request carries
// its own hold on the watch, so one answered after the service is gone still
// finds its queue (closed, so the capture is dropped).
//
// A change is read in several requests (targets, markers, content), each
// answered by whoever owns the clipboard when it arrives. Once a newer owner
// has come, the rest could come from it, its content past the old owner's
// checks, so that reading is dropped: the newer change reads what the
// clipboard holds by then.
#include <gtk/gtk.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/settings/settings.h"
#include "modules/clipboard/capture.h"
#include "modules/clipboard/clipboard_service.h"
#include "modules/clipboard/store.h"
#include "platform/glib.h"
#include "platform/pixbuf.h"

namespace venno {
namespace {

// Sources that ask clipboard monitors to leave their content alone.
constexpr const char* kExcludeTarget = "ExcludeClipboardContentFromMonitorProcessing";
constexpr const char* kViewerIgnoreTarget = "Clipboard Viewer Ignore";
constexpr const char* kHistoryTarget = "CanIncludeInClipboardHistory";
// Password managers on Linux mark their copies with this target holding "secret".
constexpr const char* kPasswordHintTarget = "x-kde-passwordManagerHint";

// Encoded picture targets the codecs read, in order of preference.
constexpr const char* kPictureTargets[] = {"image/png",  "image/bmp", "image/x-bmp", "image/x-MS-bmp",
                                           "image/jpeg", "image/gif", "image/webp"};

using Queue = std::shared_ptr<ClipCaptureQueue>;

// The watch on the main loop: its queue and how many owners came so far.
struct Watch {
    Queue queue;
    std::uint64_t changes = 0;
};
using WatchRef = std::shared_ptr<Watch>;

// One change's reading: whose it is, and which change.
struct Reading {
    WatchRef watch;
    std::uint64_t change = 0;
    // False once a newer owner came.
    bool current() const { return watch->changes == change; }
    void push(ClipCapture capture) const { watch->queue->push(std::move(capture)); }
};

// A reading passed through a request's user data; the callback takes it back.
gpointer hold(const Reading& reading) { return new Reading(reading); }
std::unique_ptr<Reading> release(gpointer ref) { return std::unique_ptr<Reading>(static_cast<Reading*>(ref)); }

// One clipboard change on its way through the asynchronous requests.
struct Change {
    Reading reading;
    std::vector<std::string> names;
    bool has_text = false;
    bool has_image = false;
    std::vector<std::string> checks;  // marker targets whose data decides
};

GtkClipboard* the_clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display == nullptr ? nullptr : gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

bool offers(const Change& change, std::string_view name) {
    for (const auto& n : change.names)
        if (n == name) return true;
    return false;
}

std::string selection_bytes(GtkSelectionData* data) {
    if (data == nullptr) return {};
    const gint length = gtk_selection_data_get_length(data);
    const guchar* bytes = gtk_selection_data_get_data(data);
    if (length <= 0 || bytes == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

// Whether a marker target's data asks to be left out.
bool marker_excludes(std::string_view target, std::string_view data) {
    if (target == kHistoryTarget) {
        if (data.size() < 4) return false;
        const auto* b = reinterpret_cast<const unsigned char*>(data.data());
        return (b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24) == 0;
    }
    while (!data.empty() && (data.back() == '\0' || data.back() == '\n')) data.remove_suffix(1);
    return data == "secret";
}

void on_text(GtkClipboard*, const gchar* text, gpointer ref) {
    const auto reading = release(ref);
    if (text == nullptr || !reading->current()) return;
    const std::size_t length = std::strlen(text);
    if (length >= kMaxClipBytes) return;
    reading->push(ClipCapture{ClipCapture::Kind::Text, std::string(text, length), {}});
}

void on_picture_bytes(GtkClipboard*, GtkSelectionData* data, gpointer ref) {
    const auto reading = release(ref);
    if (data == nullptr || gtk_selection_data_get_length(data) <= 0 || !reading->current()) return;
    if (static_cast<std::size_t>(gtk_selection_data_get_length(data)) >= kMaxClipBytes) return;
    reading->push(ClipCapture{ClipCapture::Kind::Encoded, selection_bytes(data), {}});
}

void on_pixbuf(GtkClipboard*, GdkPixbuf* pixbuf, gpointer ref) {
    const auto reading = release(ref);
    if (pixbuf == nullptr || !reading->current()) return;
    const auto held = static_cast<std::uint64_t>(gdk_pixbuf_get_rowstride(pixbuf)) *
                      static_cast<std::uint64_t>(gdk_pixbuf_get_height(pixbuf));
    if (held >= kMaxClipBytes) return;
    auto image = image_of_pixbuf(pixbuf);
    if (!image) return;
    reading->push(ClipCapture{ClipCapture::Kind::Pixels, {}, std::move(*image)});
}

// Exactly one representation: text first, else a picture.
void read_content(GtkClipboard* clipboard, const Change& change) {
    if (change.has_text) return gtk_clipboard_request_text(clipboard, on_text, hold(change.reading));
    for (const char* target : kPictureTargets)
        if (offers(change, target))
            return gtk_clipboard_request_contents(clipboard, gdk_atom_intern(target, FALSE), on_picture_bytes,
                                                  hold(change.reading));
    if (change.has_image) gtk_clipboard_request_image(clipboard, on_pixbuf, hold(change.reading));
}

void next_step(GtkClipboard* clipboard, std::unique_ptr<Change> change);

void on_marker(GtkClipboard* clipboard, GtkSelectionData* data, gpointer raw) {
    std::unique_ptr<Change> change(static_cast<Change*>(raw));
    if (!change->reading.current()) return;
    const std::string target = change->checks.back();
    change->checks.pop_back();
    // A marker the owner offers but does not give decides nothing in the
    // copy's favour: a password manager's that failed to answer must not
    // let its text through.
    if (data == nullptr || gtk_selection_data_get_length(data) < 0) return;
    if (marker_excludes(target, selection_bytes(data))) return;
    next_step(clipboard, std::move(change));
}

void next_step(GtkClipboard* clipboard, std::unique_ptr<Change> change) {
    if (change->checks.empty()) return read_content(clipboard, *change);
    const GdkAtom target = gdk_atom_intern(change->checks.back().c_str(), FALSE);
    gtk_clipboard_request_contents(clipboard, target, on_marker, change.release());
}

void on_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer ref) {
    auto reading = release(ref);
    if (atoms == nullptr || count <= 0 || !reading->current()) return;
    auto change = std::make_unique<Change>();
    change->reading = std::move(*reading);
    for (gint i = 0; i < count; ++i) {
        if (const glib::Chars name(gdk_atom_name(atoms[i])); name) change->names.emplace_back(name.get());
    }
    if (offers(*change, kExcludeTarget) || offers(*change, kViewerIgnoreTarget)) return;
    for (const char* marker : {kHistoryTarget, kPasswordHintTarget})
        if (offers(*change, marker)) change->checks.emplace_back(marker);
    change->has_text = gtk_targets_include_text(atoms, count);
    change->has_image = gtk_targets_include_image(atoms, count, FALSE);
    next_step(clipboard, std::move(change));
}

void on_owner_change(GtkClipboard* clipboard, GdkEvent*, gpointer ref) {
    const WatchRef& watch = *static_cast<WatchRef*>(ref);
    ++watch->changes;
    // Read afresh: switching capture off or pausing counts from the next copy.
    const auto settings = native_settings().clipboard;
    if (!settings.enabled || settings.paused) return;
    gtk_clipboard_request_targets(clipboard, on_targets, hold(Reading{watch, watch->changes}));
}

unsigned long watch_clipboard(Queue queue) {
    GtkClipboard* clipboard = the_clipboard();
    if (clipboard == nullptr) return 0;
    const gulong id = g_signal_connect_data(
        clipboard, "owner-change", G_CALLBACK(on_owner_change),
        new WatchRef(std::make_shared<Watch>(Watch{std::move(queue)})),
        [](gpointer ref, GClosure*) { delete static_cast<WatchRef*>(ref); }, GConnectFlags{});
    // The watch reaches the server now, not with the next request.
    gdk_display_flush(gdk_display_get_default());
    return id;
}

void unwatch_clipboard(unsigned long id) {
    if (GtkClipboard* clipboard = the_clipboard()) g_signal_handler_disconnect(clipboard, id);
}

void write_clipboard(ClipboardWrite write) {
    GtkClipboard* clipboard = the_clipboard();
    if (clipboard == nullptr) return;
    if (!write.image) {
        gtk_clipboard_set_text(clipboard, write.text.data(), static_cast<gint>(write.text.size()));
        return;
    }
    Image& image = *write.image;
    auto* pixels = new std::vector<std::uint8_t>(std::move(image.rgba));
    const glib::Ref<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(
        pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4,
        [](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, pixels));
    if (!pixbuf) {
        delete pixels;
        return;
    }
    gtk_clipboard_set_image(clipboard, pixbuf.get());
}

}  // namespace

ClipboardDesk system_clipboard_desk() { return {watch_clipboard, unwatch_clipboard, write_clipboard}; }

}  // namespace venno
