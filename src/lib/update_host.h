#pragma once
// The updater's view of the program: its version, feed address, signing key
// and restart. Built from the configuration alone (nothing outside memory);
// `restart` is how the program quits (the App's quit).
#include "modules/extras/update_commands.h"

namespace venno {

UpdateHost program_update_host(std::function<void(std::function<void()> last)> restart);

}  // namespace venno
