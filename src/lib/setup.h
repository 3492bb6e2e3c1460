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
// caller owns, with the others, and `build_tray` builds the tray icon the
// caller owns, in its place.
Result<void> setup_app(Island& island, const std::function<void()>& start_watchers,
                       const std::function<Result<void>()>& build_tray);

// A later launch of the program: show the island again.
void on_second_instance(Island& island, Handover handover);

// The single-instance guard: false when another instance took over. A later
// launch shows the island `island` answers, if any by then.
bool claim_single_instance(int argc, char** argv, std::function<Island*()> island);

// The recorder's window list and microphones, from the window and audio areas.
struct RecorderDesktop;
RecorderDesktop program_recorder_desktop();

// First-run autostart: unless `executable` is a development build or the
// marker exists in data_dir, enable the entry and, once that worked, write
// the marker "autostart.init".
void first_run_autostart(std::string_view executable, const std::filesystem::path& data_dir, Result<void> (*enable)());

}  // namespace venno
