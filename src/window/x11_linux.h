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

// Errors from requests on windows that vanished meanwhile are expected: they
// are ignored rather than ending the process.
void install_error_handler();

}  // namespace venno::x11
