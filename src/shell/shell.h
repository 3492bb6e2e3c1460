#pragma once
// Our web-view application shell: the configured window with its web view,
// the embedded front end under the app's own scheme, the command bridge and
// the event loop. Every call here belongs to the main thread unless noted.
// The engine behind it is portable (shell.cpp); the window system's side is
// a thin backend (shell_linux.cpp). The GTK window: shell_gtk.h.
#include <functional>
#include <span>
#include <string_view>

#include "kernel/command.h"
#include "kernel/result.h"

namespace venno {

struct ShellOptions {
    // Lets WebKitWebDriver drive the real web view (end-to-end tests).
    bool automation = false;
    // Every event the core sends. Under automation the page records the first
    // ones it receives, from its first moment on, where a driver (which
    // comes in once the page has loaded) can read them.
    std::span<const std::string_view> events;
    // The commands the bridge answers (the composition root's joined table).
    std::span<const CommandEntry> commands;
    // The port of the loopback preview server whose pages frames may show;
    // unset or 0: there is none, and no loopback page is allowed.
    std::function<int()> preview_port;
};

// The toolkit, the web context with the app scheme, the bridge and the
// main-loop hop. Fails when there is no display.
Result<void> build_application(const ShellOptions& options);

// Runs the event loop. At its first event the configured windows are created
// (hidden) and then `setup` runs; an error from either ends the process.
// Returns the exit code asked for with request_exit.
int run_event_loop(std::function<Result<void>()> setup);

// Ends the event loop with this exit code. Any thread.
void request_exit(int code);

// Routes events to the top frame of the island's page. Setup step, first.
void install_bridge_event_sink();

// Whether the page must paint every pixel that shows opaque, because the
// window cannot show it translucent: its root element carries
// data-drawing="opaque" while so, from the first paint of every page loaded
// afterwards. Any thread.
void set_page_opaque(bool opaque);

}  // namespace venno
