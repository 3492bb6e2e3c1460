#pragma once
// Foreground rules: which program is in front, whether it fills its monitor,
// and from that and the settings whether the island shows itself over it.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/json.h"
#include "kernel/program_name.h"
#include "kernel/result.h"
#include "kernel/settings/native.h"

namespace venno {

// What the OS layer finds out about the window in front.
struct ForegroundFacts {
    bool is_island = false;   // the island itself is active: nothing changes
    bool desktop = false;     // the desktop, or no window at all
    std::string exe;          // program file name, lower-cased; "" when unknown
    std::string path;         // full path of the program, "" when unknown
    std::string title;        // trimmed window title
    std::string description;  // the program's friendly name from its .desktop entry
    bool fullscreen = false;
    bool exclusive = false;
};

struct ForegroundState {
    std::string exe;
    std::string name;
    bool fullscreen = false;
    bool exclusive = false;
    bool visible = true;
    std::optional<std::string> profile;
    bool gamer = false;
    bool operator==(const ForegroundState&) const = default;
};
json foreground_json(const ForegroundState& state);

struct ForegroundVerdict {
    bool visible = true;
    bool gamer = false;
    std::optional<std::string> profile;
    bool operator==(const ForegroundVerdict&) const = default;
};

// The rules, a pure function of the facts and the settings.
bool overlay_verdict(const ForegroundFacts& facts, const Overlay& overlay);
const Profile* matching_profile(const ForegroundFacts& facts, std::span<const Profile> profiles);
ForegroundVerdict foreground_verdict(const ForegroundFacts& facts, const Native& settings);
ForegroundState foreground_state(const ForegroundFacts& facts, const Native& settings);

// Some entry, trimmed, names the program. An empty list gives false.
bool list_contains_exe(std::string_view exe, const std::vector<std::string>& list);

// The friendly name shown for a program, from its description (already
// looked up), its file name and its window title.
std::string display_name_from(std::string_view exe, std::string_view description, std::string_view title);
// Same, looking the description up from the program's path (cached per path).
std::string app_display_name(std::string_view exe, std::string_view path, std::string_view title);

// The last path component.
std::string file_name_of(std::string_view path);

// The profile chosen by the last evaluation; the layout reads it.
std::optional<std::string> active_profile();

// Runs one evaluation: gathers facts, decides, applies and emits on change.
void evaluate_foreground();
// Forgets the last state (so the next evaluation applies and emits even when
// nothing changed) and asks the foreground thread to evaluate now.
void refresh_foreground();
inline constexpr std::string_view kForegroundThread = "venno-foreground";
// The body of "venno-foreground": evaluates at once, then on every change of
// the window in front, every 1500 ms and on refresh_foreground.
void foreground_watcher_main();
// Starts "venno-foreground" running it. Call after island_attach.
Result<void> start_foreground_thread();

// The last state applied, none before the first evaluation or right after
// refresh_foreground.
std::optional<ForegroundState> foreground_cached();

// The OS layer.
namespace foreground_os {
// None when there is no way to tell what is in front (no display).
std::optional<ForegroundFacts> facts();
std::string program_description(std::string_view path);
// Runs the watcher loop: calls evaluate_foreground on every change of the
// active window, every 1500 ms, and after each wake().
void watch(void (*evaluate)());
bool started();
void wake();
}  // namespace foreground_os

}  // namespace venno
