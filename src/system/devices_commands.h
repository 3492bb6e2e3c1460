#pragma once
// Commands of the status panels' devices: audio, network and dictation's
// settings pages. Camera and microphone use (PrivacyService) and dictation
// itself (DictationService) are services with state of their own.
#include <span>
#include <string_view>

#include "kernel/command.h"

namespace venno {

// audio_state, audio_set_volume, audio_set_mute, audio_set_default,
// network_state, voice_open_settings.
std::span<const CommandEntry> device_commands();
// Audio, network, privacy and dictation events.
std::span<const std::string_view> device_events();

}  // namespace venno
