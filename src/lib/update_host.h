#pragma once
// The updater's view of the program: its version, feed address, signing key
// and restart. Built from the configuration alone (nothing outside memory);
// `restart` quits and runs what it is given after the way out (the App's
// quit_then).
#include "modules/extras/update_commands.h"

namespace venno {

UpdateHost program_update_host(std::function<void(std::function<void()> then)> restart);

}  // namespace venno
