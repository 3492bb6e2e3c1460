#pragma once
// Commands of the status panels' devices: audio, network, camera and
// microphone use, and dictation.
#include <span>

#include "kernel/command.h"

namespace venno {

std::span<const CommandEntry> device_commands();

}  // namespace venno
