/*
 * Linux side of running_apps_os, built on the calling thread's X connection. windows() reads the
 * window manager's client list from the root window, turns it to topmost first, and fills one
 * WindowFacts per client from EWMH properties and ICCCM hints. Without a display it returns an
 * empty list.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>

#include "window/running_apps.h"
#include "window/x11_linux.h"

namespace venno::running_apps_os {
namespace {

bool has(const std::vector<Atom>& list, Atom a) { return std::find(list.begin(), list.end(), a) != list.end(); }

// True only when WM_STATE's first value is IconicState (minimised); a missing property counts as
// not iconic.
bool iconic(Display* d, Window w) {
    const Atom wm_state = x11::atom(d, "WM_STATE");
    auto state = x11::cardinal(d, w, "WM_STATE", wm_state);
    return state && *state == IconicState;
}

}  // namespace

std::vector<WindowFacts> windows() {
    std::vector<WindowFacts> out;
    Display* d = x11::display();
    if (d == nullptr) return out;
    const Window root = DefaultRootWindow(d);
    // Bottom to top in the property: read it backwards for topmost first.
    auto stacking = x11::cardinals(d, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    // The fallback list is in mapping order rather than stacking order, so "topmost first" then
    // only approximates.
    if (stacking.empty()) stacking = x11::cardinals(d, root, "_NET_CLIENT_LIST", XA_WINDOW);
    std::reverse(stacking.begin(), stacking.end());
    const auto current_desktop = x11::cardinal(d, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    const unsigned long own_pid = static_cast<unsigned long>(::getpid());
    const Atom normal = x11::atom(d, "_NET_WM_WINDOW_TYPE_NORMAL");
    const Atom dialog = x11::atom(d, "_NET_WM_WINDOW_TYPE_DIALOG");
    const Atom skip_taskbar = x11::atom(d, "_NET_WM_STATE_SKIP_TASKBAR");
    const Atom hidden = x11::atom(d, "_NET_WM_STATE_HIDDEN");
    for (unsigned long id : stacking) {
        const Window w = static_cast<Window>(id);
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(d, w, &attributes)) continue;  // gone meanwhile
        WindowFacts f;
        const auto states = x11::atoms(d, w, "_NET_WM_STATE");
        // Minimised windows count as visible too: viewable, iconic, or marked hidden by the window
        // manager.
        f.visible = attributes.map_state == IsViewable || iconic(d, w) || has(states, hidden);
        const auto pid = x11::cardinal(d, w, "_NET_WM_PID", XA_CARDINAL);
        f.own = pid && *pid == own_pid;
        const auto types = x11::atoms(d, w, "_NET_WM_WINDOW_TYPE");
        // Only the first listed type decides; a window with no type is a tool only when it asks to
        // skip the taskbar.
        f.tool = (!types.empty() && types.front() != normal && types.front() != dialog) || has(states, skip_taskbar);
        Window owner = None;
        f.owned = XGetTransientForHint(d, w, &owner) != 0 && owner != None;
        const auto desktop = x11::cardinal(d, w, "_NET_WM_DESKTOP", XA_CARDINAL);
        // A window on all desktops (0xFFFFFFFF), or a desktop missing on either side, never counts
        // as cloaked.
        f.cloaked = desktop && current_desktop && *desktop != 0xFFFFFFFFul && *desktop != *current_desktop;
        f.title = x11::window_title(d, w);
        // A missing PID passes 0, which exe_path_of answers with an empty path.
        f.path = x11::exe_path_of(static_cast<std::uint32_t>(pid.value_or(0)));
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace venno::running_apps_os
