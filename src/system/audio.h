#pragma once
// Audio devices: the outputs and inputs with a coarse kind, the default
// output's and input's volume and mute, setting them and the default device,
// and the watcher "venno-audio" behind "audio://devices" and "audio://volume".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"
#include "platform/watch.h"

namespace venno {

struct AudioDevice {
    std::string id;  // "sink:NAME" or "source:NAME"
    std::string name;
    bool is_default = false;
    std::string kind;  // headset, headphones, microphone, speakers, bluetooth, other
};

struct AudioState {
    float volume = 0;
    bool muted = false;
    float mic_volume = 0;
    bool mic_muted = false;
    std::vector<AudioDevice> outputs;
    std::vector<AudioDevice> inputs;
};

void to_json(json& out, const AudioDevice& device);
void to_json(json& out, const AudioState& state);
// The payload of "audio://volume".
json volume_event(float volume, bool muted);

inline constexpr std::string_view kInvalidDeviceId = "Identificador de dispositivo no válido";

// The kind of a device from what it says of itself (its name and the
// server's form factor and bus, joined), for an output or an input.
std::string audio_device_kind(std::string_view text, bool input);

// A device id as the page sends it back: at most 300 bytes, "sink:" or
// "source:" and a name. Whether that device exists is asked of the server.
struct AudioDeviceRef {
    bool input = false;
    std::string name;
};
std::optional<AudioDeviceRef> parse_audio_device_id(std::string_view id);

float clamp_volume(float volume);

// OS layer. The snapshot never fails: without a server it is empty.
AudioState audio_snapshot();
Result<void> audio_set_volume(float volume, bool input);
Result<void> audio_set_mute(bool muted, bool input);
Result<void> audio_set_default(std::string_view id);

inline constexpr std::string_view kAudioThread = "venno-audio";
// The watcher "venno-audio": one connection kept until the control asks it
// to stop, reconnecting when the server goes away.
void audio_watch_loop(WatchControl& control);

}  // namespace venno
