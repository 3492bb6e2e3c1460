// A program that copies several targets at once, as desktop programs do, for
// the clipboard tests: a text with a password manager's hint, or a text
// together with a picture.
//
//   clip_source [--text TEXT] [--png FILE] [--hint VALUE] [--hold FIFO] [--refuse TARGET]
//
// Owns the CLIPBOARD selection until another program takes it, then exits.
// Prints "owner" once it holds the selection, and "served TARGET" after each
// request it answered. With --hold, the first request it gets waits: it
// prints "asked TARGET", then answers once something has written FIFO and
// closed it. With --refuse, it offers TARGET but refuses every request for
// it, printing "refused TARGET".
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string g_text, g_png, g_hint, g_hold, g_refused;
std::vector<std::string> g_targets;

void served(const char* target) {
    std::printf("served %s\n", target);
    std::fflush(stdout);
}

void get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
    const std::string& target = g_targets[info];
    if (!g_hold.empty()) {
        std::printf("asked %s\n", target.c_str());
        std::fflush(stdout);
        std::ifstream(std::exchange(g_hold, {})).ignore(std::numeric_limits<std::streamsize>::max());
    }
    if (target == g_refused) {
        // No data set: the requester is told the conversion failed.
        std::printf("refused %s\n", target.c_str());
        std::fflush(stdout);
        return;
    }
    if (target == "image/png") {
        gtk_selection_data_set(data, gdk_atom_intern("image/png", FALSE), 8,
                               reinterpret_cast<const guchar*>(g_png.data()), static_cast<gint>(g_png.size()));
    } else if (target == "x-kde-passwordManagerHint") {
        gtk_selection_data_set(data, gdk_atom_intern(target.c_str(), FALSE), 8,
                               reinterpret_cast<const guchar*>(g_hint.data()), static_cast<gint>(g_hint.size()));
    } else {
        gtk_selection_data_set_text(data, g_text.c_str(), static_cast<gint>(g_text.size()));
    }
    served(target.c_str());
}

void lost(GtkClipboard*, gpointer) { gtk_main_quit(); }

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--text") {
            g_text = argv[i + 1];
            g_targets.insert(g_targets.end(), {"UTF8_STRING", "text/plain;charset=utf-8"});
        } else if (flag == "--png") {
            std::ifstream in(argv[i + 1], std::ios::binary);
            g_png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            g_targets.emplace_back("image/png");
        } else if (flag == "--hint") {
            g_hint = argv[i + 1];
            g_targets.emplace_back("x-kde-passwordManagerHint");
        } else if (flag == "--hold") {
            g_hold = argv[i + 1];
        } else if (flag == "--refuse") {
            g_refused = argv[i + 1];
        }
    }
    std::vector<GtkTargetEntry> entries;
    for (std::size_t i = 0; i < g_targets.size(); ++i)
        entries.push_back({const_cast<gchar*>(g_targets[i].c_str()), 0, static_cast<guint>(i)});
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!gtk_clipboard_set_with_data(clipboard, entries.data(), static_cast<guint>(entries.size()), get, lost, nullptr))
        return 1;
    std::printf("owner\n");
    std::fflush(stdout);
    gtk_main();
    return 0;
}
