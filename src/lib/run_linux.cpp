// The Linux side of lib/run.
#include <cstdlib>

#include "lib/run.h"

namespace venno {

// The island is an X11 window (XWayland on a Wayland session).
void choose_display_backend() { setenv("GDK_BACKEND", "x11", 1); }

}  // namespace venno
