#pragma once
// Shared Xlib plumbing of the window area. Each thread talks to the X server
// over its own connection, so no thread ever waits on another's requests.
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace venno::x11 {

// The calling thread's connection, opened on first use; null without a display.
Display* display();
Atom atom(Display* d, const char* name);

std::vector<unsigned long> cardinals(Display* d, Window w, const char* property, Atom type);
std::optional<unsigned long> cardinal(Display* d, Window w, const char* property, Atom type);
std::vector<Atom> atoms(Display* d, Window w, const char* property);
std::optional<std::string> text(Display* d, Window w, const char* property);

// A window's title: _NET_WM_NAME, else the Latin-1 WM_NAME; bad UTF-8
// replaced, cut to 511 characters and trimmed.
std::string window_title(Display* d, Window w);

// The program file of a process (/proc/PID/exe), "" when unknown.
std::string exe_path_of(std::uint32_t pid);

// The top-level ancestor of w (the child of the root that holds it).
Window top_level(Display* d, Window w);

// The top-level windows, bottom to top: the window manager's clients
// (_NET_CLIENT_LIST_STACKING), or without one the root's children, which
// are the top-level windows then, hidden ones among them.
std::vector<unsigned long> stacking(Display* d);

// From now on the calling thread follows the root window's changes on its
// connection (it selects them there, and passes every event it reads to
// note_root), so stacking() answers from the order read last until an
// event may have changed it.
void follow_root(Display* d);
// Forgets the order kept if the event may have changed it.
void note_root(Display* d, const XEvent& e);

// Errors from requests on windows that vanished meanwhile are expected: they
// are ignored rather than ending the process.
void install_error_handler();
// How many errors the calling thread's connection has met so far.
std::uint64_t errors_seen();

}  // namespace venno::x11
