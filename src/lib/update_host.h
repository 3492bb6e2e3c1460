#pragma once
// The updater's view of the program: its version, feed address, signing key
// and restart. Built from the configuration alone (nothing outside memory).
#include "modules/extras/update_commands.h"

namespace venno {

UpdateHost program_update_host();

}  // namespace venno
