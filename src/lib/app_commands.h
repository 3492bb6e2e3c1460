#pragma once
// The application's own small commands and its one shutdown sequence.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"
#include "kernel/command.h"

namespace venno {

inline constexpr std::string_view kHttpsOnly = "Solo se permiten enlaces https";

// Emits "island://flush", then ends the program with code 0 after 450 ms on
// a thread of its own, so the front end can still save its state. `last`,
// when given, runs at that moment, on that thread, before the event loop is
// asked to end (the App finishes a running recording there); the event loop
// ends next, and run() takes the program down.
void quit_app(std::function<void()> last = {});
// run() has taken the program down: quit_app's last resort stands down.
void mark_way_out_done();

// The link check of open_url: "https://" exactly, in lower case.
bool is_https_link(std::string_view url);

// Hands the link to the desktop's default handler, without a shell.
Result<void> open_in_browser(std::string_view url);

struct ProcessStats {
    std::uint64_t working_set = 0;    // resident bytes
    std::uint64_t private_bytes = 0;  // private anonymous bytes, resident or swapped
};

// From the text of /proc/self/status; zeros for what it lacks.
ProcessStats parse_proc_status(std::string_view text);
ProcessStats current_process_stats();

// app_quit (which calls `quit`), open_url, app_process_stats.
std::vector<CommandEntry> app_commands(std::function<void()> quit);
// island://flush before quitting, and the tray menu's island://open-panel.
std::span<const std::string_view> app_events();

}  // namespace venno
