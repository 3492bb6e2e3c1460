#pragma once
// Foreground rules: which program is in front, whether it fills its monitor,
// and from that and the settings whether the island shows itself over it.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/json.h"
#include "kernel/program_name.h"
#include "kernel/result.h"
#include "kernel/guarded.h"
#include "kernel/settings/native.h"
#include "platform/watch.h"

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

// The friendly names of programs: each program's description is read once
// per path (from files) and kept. The foreground rules and the list of
// running programs share one.
class ProgramNames {
public:
    std::string description(std::string_view path);
    // display_name_from with the description looked up from the path.
    std::string display_name(std::string_view exe, std::string_view path, std::string_view title);

private:
    Guarded<std::map<std::string, std::string, std::less<>>> descriptions_;
};

// The last path component.
std::string file_name_of(std::string_view path);

class Island;

// The foreground rules at work on one island: evaluated on its own thread
// whenever something they read may have changed (the window in front, its
// title, state, place or process, the monitors, the stacking order) and on
// refresh, and on the caller's thread before that thread runs. Nothing
// changed, nothing runs.
class ForegroundWatcher {
public:
    explicit ForegroundWatcher(Island& island) : island_(island) {}
    ~ForegroundWatcher() { stop(); }
    ForegroundWatcher(const ForegroundWatcher&) = delete;
    ForegroundWatcher& operator=(const ForegroundWatcher&) = delete;

    // The profile chosen by the last evaluation; the layout reads it.
    std::optional<std::string> active_profile() const { return active_profile_.snapshot(); }

    // Runs one evaluation: gathers facts, decides, applies and emits on change.
    void evaluate();
    // Forgets the last state (so the next evaluation applies and emits even
    // when nothing changed) and asks the thread to evaluate now.
    void refresh();
    // Starts "venno-foreground": evaluates at once, then as above. Call
    // after the island is attached.
    Result<void> start();
    // Stops and joins it; nothing when it does not run.
    void stop();

    // The last state applied, none before the first evaluation or right
    // after refresh.
    std::optional<ForegroundState> cached() const { return cached_.snapshot(); }

    ProgramNames& program_names() { return names_; }

private:
    Island& island_;
    ProgramNames names_;
    // The last state applied. Its lock is held from the comparison through
    // showing, hiding and the event, so two evaluations never interleave
    // their effects.
    Guarded<std::optional<ForegroundState>> cached_;
    Guarded<std::optional<std::string>> active_profile_;
    // The thread's wake-up; -1 while it does not run.
    std::atomic<int> wake_fd_{-1};
    std::unique_ptr<BackgroundWatch> watch_;
};
inline constexpr std::string_view kForegroundThread = "venno-foreground";

// The OS layer.
namespace foreground_os {
// None when there is no way to tell what is in front (no display). On the
// watcher's thread it answers from what it read before, as long as no event
// since says that changed; elsewhere it asks afresh.
std::optional<ForegroundFacts> facts(const Island& island);
std::string program_description(std::string_view path);
// Runs the watcher loop until it is stopped: calls `evaluate` at once, on
// every change of the active window, its title or state, within 1500 ms of
// any other change an evaluation reads (moves, restacking, monitors), and
// whenever `wake_fd` (an eventfd it makes) is written. It never wakes for
// nothing.
void watch(const std::function<void()>& evaluate, WatchControl& control, std::atomic<int>& wake_fd);
// Interrupts the loop's wait; nothing when it does not run.
void wake(const std::atomic<int>& wake_fd);
}  // namespace foreground_os

}  // namespace venno
