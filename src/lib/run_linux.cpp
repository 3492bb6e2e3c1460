// The Linux side of lib/run.
#include <glib-unix.h>
#include <signal.h>

#include <cstdlib>
#include <initializer_list>

#include "lib/run.h"

namespace venno {

// The island is an X11 window (XWayland on a Wayland session).
void choose_display_backend() { setenv("GDK_BACKEND", "x11", 1); }

void quit_on_signals(void (*quit)()) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(
            sig,
            [](gpointer data) -> gboolean {
                reinterpret_cast<void (*)()>(data)();
                return G_SOURCE_CONTINUE;
            },
            reinterpret_cast<gpointer>(quit));
}

}  // namespace venno
