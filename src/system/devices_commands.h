#pragma once
// Commands of the status panels' devices: audio, network, camera and
// microphone use, and dictation.
#include <span>
#include <string_view>

#include "kernel/command.h"

namespace venno {

std::span<const CommandEntry> device_commands();
// Audio, network, privacy and dictation events.
std::span<const std::string_view> device_events();

}  // namespace venno
