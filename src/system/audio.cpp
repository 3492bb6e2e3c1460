/*
 * Serializes audio state to JSON and holds the platform-neutral rules: guessing a device's kind
 * from its text, parsing ids sent back by the page, and clamping volumes.
 */
#include "system/audio.h"

#include <algorithm>
#include <initializer_list>

#include "kernel/unicode.h"

namespace venno {
namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != text.npos; });
}

}  // namespace

void to_json(json& out, const AudioDevice& device) {
    out = json{{"id", device.id}, {"name", device.name}, {"isDefault", device.is_default}, {"kind", device.kind}};
}

void to_json(json& out, const AudioState& state) {
    out =
        json{{"volume", json_f32(state.volume)}, {"muted", state.muted},     {"micVolume", json_f32(state.mic_volume)},
             {"micMuted", state.mic_muted},      {"outputs", state.outputs}, {"inputs", state.inputs}};
}

json volume_event(float volume, bool muted) { return json{{"volume", json_f32(volume)}, {"muted", muted}}; }

std::string audio_device_kind(std::string_view text, bool input) {
    const std::string lower = unicode_lower(text);
    // Order settles overlaps: a text naming both a headset and headphones is a headset, and buds
    // means headphones even on an input, so Galaxy Buds as an input is headphones while USB Mic as
    // an input is microphone.
    if (contains_any(lower, {"headset", "hands-free", "manos libres"})) return "headset";
    if (contains_any(lower, {"auricular", "headphone", "airpods"})) return "headphones";
    const bool buds = lower.find("buds") != lower.npos;
    // Every other input is a microphone; only outputs reach the speaker and bluetooth checks.
    if (input || buds) return buds ? "headphones" : "microphone";
    if (contains_any(lower, {"altavoz", "altavoces", "speaker"})) return "speakers";
    if (lower.find("bluetooth") != lower.npos) return "bluetooth";
    return "other";
}

std::optional<AudioDeviceRef> parse_audio_device_id(std::string_view id) {
    if (id.size() > 300) return std::nullopt;
    for (auto [prefix, input] : {std::pair<std::string_view, bool>{"sink:", false}, {"source:", true}}) {
        // The name must be non-empty, so a bare sink: is rejected, as is any other prefix.
        if (id.starts_with(prefix) && id.size() > prefix.size())
            return AudioDeviceRef{input, std::string(id.substr(prefix.size()))};
    }
    return std::nullopt;
}

float clamp_volume(float volume) { return std::clamp(volume, 0.0f, 1.0f); }

}  // namespace venno
