/*
 * Lists the X desktop's shown top-level windows for choosing one to record, topmost first. It
 * takes the stacking order from the x11 helpers, reverses it, and filters each window in turn.
 * Windows that cannot be read, are unmapped or input-only, carry this process's _NET_WM_PID, are
 * typed as the desktop or have no title are dropped. Each window that remains has its rectangle
 * clipped to the screen, and the clipped part's offset inside the window is kept as the inset.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>

#include "window/desktop_windows.h"
#include "window/x11_linux.h"

namespace venno {

std::vector<DesktopWindow> desktop_windows() {
    std::vector<DesktopWindow> out;
    Display* d = x11::display();
    if (d == nullptr) return out;
    const Window root = DefaultRootWindow(d);
    const int screen_w = DisplayWidth(d, DefaultScreen(d));
    const int screen_h = DisplayHeight(d, DefaultScreen(d));
    // Bottom to top: read it backwards for topmost first.
    auto stacking = x11::stacking(d);
    std::reverse(stacking.begin(), stacking.end());
    const unsigned long own_pid = static_cast<unsigned long>(::getpid());
    const Atom desktop_type = x11::atom(d, "_NET_WM_WINDOW_TYPE_DESKTOP");
    for (unsigned long id : stacking) {
        const Window w = static_cast<Window>(id);
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(d, w, &attributes)) continue;  // gone meanwhile
        if (attributes.map_state != IsViewable || attributes.c_class == InputOnly) continue;
        const auto pid = x11::cardinal(d, w, "_NET_WM_PID", XA_CARDINAL);
        // A window without a _NET_WM_PID property is kept, since its owner cannot be told.
        if (pid && *pid == own_pid) continue;
        const auto types = x11::atoms(d, w, "_NET_WM_WINDOW_TYPE");
        if (std::find(types.begin(), types.end(), desktop_type) != types.end()) continue;
        DesktopWindow entry;
        entry.id = static_cast<std::uint32_t>(w);
        entry.title = x11::window_title(d, w);
        if (entry.title.empty()) continue;
        int x = 0, y = 0;
        Window child = None;
        // Translating the window's own 0,0 to root coordinates gives its screen position, which is
        // negative when it hangs off the left or top edge.
        XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
        const int left = std::max(x, 0), top = std::max(y, 0);
        const int right = std::min(x + attributes.width, screen_w), bottom = std::min(y + attributes.height, screen_h);
        if (right <= left || bottom <= top) continue;  // off the screen
        entry.x = left;
        entry.y = top;
        entry.width = right - left;
        entry.height = bottom - top;
        // Example: a window at x = -30 and width 200 on a 1920-wide screen clips to left 0 and
        // right 170, giving width 170 and inset_x 30.
        entry.inset_x = left - x;
        entry.inset_y = top - y;
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace venno
