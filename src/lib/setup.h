#pragma once
// The setup step and the hand-over from a second launch.
#include <functional>
#include <span>
#include <string_view>

#include "kernel/result.h"
#include "shell/single_instance.h"
#include "window/island.h"

namespace venno {

// Runs once on the main thread after the configured windows exist: attaches
// `island` to the island's window; `start_watchers` starts the watchers the
// caller owns, with the others.
Result<void> setup_app(Island& island, const std::function<void()>& start_watchers);

// A later launch of the program: show the island again.
void on_second_instance(Island& island, Handover handover);

// The single-instance guard: false when another instance took over.
bool claim_single_instance(int argc, char** argv, Island& island);

// A long-lived watcher started by the setup step, in table order. A fatal
// one that cannot start ends the program with its text.
struct WorkerThread {
    std::string_view name;
    void (*main)();
    std::string_view fatal_text;  // empty: best-effort
};
std::span<const WorkerThread> worker_threads();

// Gives the recorder the window list and the microphones of the window and
// audio areas.
void wire_recorder_desktop();

// First-run autostart: unless `executable` is a development build or the
// marker exists in data_dir, enable the entry and, once that worked, write
// the marker "autostart.init".
void first_run_autostart(std::string_view executable, const std::filesystem::path& data_dir, Result<void> (*enable)());

}  // namespace venno
