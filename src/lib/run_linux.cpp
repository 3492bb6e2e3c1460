// The Linux side of lib/run.
#include <glib-unix.h>
#include <signal.h>

#include <cstdlib>
#include <initializer_list>

#include "lib/run.h"

namespace venno {

// The island is an X11 window (XWayland on a Wayland session).
void choose_display_backend() { setenv("GDK_BACKEND", "x11", 1); }

// Leaves out any of SIGTERM, SIGINT and SIGHUP whose current disposition is SIG_IGN (SIGHUP under
// nohup, for example), so a parent's choice to ignore it stands; a signal whose query fails is
// still heeded.
std::vector<int> quit_signals_to_heed() {
    std::vector<int> heeded;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now {};
        // Passing a null new action only reads the current disposition and changes nothing.
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        heeded.push_back(sig);
    }
    return heeded;
}

// Each signal gets its own heap copy of quit, which the destroy callback deletes when the source
// is removed; returning G_SOURCE_CONTINUE keeps the handler for repeated signals.
void quit_on_signals(std::span<const int> signals, std::function<void()> quit) {
    for (int sig : signals)
        g_unix_signal_add_full(
            G_PRIORITY_DEFAULT, sig,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_CONTINUE;
            },
            new std::function<void()>(quit), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace venno
