#pragma once
// The applications that show a window on the desktop: one record per
// program and display name, topmost first.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"
#include "kernel/json.h"

namespace venno {

struct RunningApp {
    std::string exe;  // program file name, lower-cased
    std::string name;
    std::string title;
    std::string path;
    bool operator==(const RunningApp&) const = default;
};
json running_app_json(const RunningApp& app);

// What the OS layer reads of one top-level window.
struct WindowFacts {
    bool visible = false;  // shown, or minimised
    bool own = false;      // one of this process's windows
    bool tool = false;     // a panel, menu, dock ... or kept off the taskbar
    bool owned = false;    // a transient of another window
    bool cloaked = false;  // on another virtual desktop
    std::string title;
    std::string path;  // the program file, "" when unknown
};

inline constexpr std::size_t kMaxRunningApps = 60;

using DisplayNameFn = std::function<std::string(std::string_view exe, std::string_view path, std::string_view title)>;

// The records for windows given topmost first.
std::vector<RunningApp> pick_running_apps(std::span<const WindowFacts> windows, const DisplayNameFn& display_name);

class ProgramNames;

// running_apps, naming programs with those names.
std::vector<CommandEntry> running_apps_commands(ProgramNames& names);

namespace running_apps_os {
// Every managed top-level window, topmost first; empty without a display.
std::vector<WindowFacts> windows();
}  // namespace running_apps_os

}  // namespace venno
