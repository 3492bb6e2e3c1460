#include "system/devices_commands.h"

#include "kernel/threads.h"
#include "system/audio.h"
#include "system/dictation.h"
#include "system/network.h"
#include "system/privacy.h"

namespace venno {
namespace {

// Runs the OS work as one blocking job and waits for it; a job that cannot
// run gives the fallback (status commands) or the refusal (setters).
template <class F>
auto on_blocking_pool(F&& work, std::invoke_result_t<F> fallback) -> std::invoke_result_t<F> {
    auto done = run_blocking(std::forward<F>(work));
    try {
        return done.get();
    } catch (...) {
        return fallback;
    }
}

Result<json> done_or_error(const Result<void>& result) {
    if (!result) return fail(result.error());
    return json(nullptr);
}

Result<json> audio_state_command(const CommandCall&) {
    return json(on_blocking_pool([] { return audio_snapshot(); }, AudioState{}));
}

Result<json> audio_set_volume_command(const CommandCall& call) {
    const float volume = VENNO_TRY(call.args.number("volume"));
    const bool input = VENNO_TRY(call.args.opt_boolean("input")).value_or(false);
    return done_or_error(
        on_blocking_pool([=] { return audio_set_volume(volume, input); }, fail(std::string(kTaskRefused))));
}

Result<json> audio_set_mute_command(const CommandCall& call) {
    const bool muted = VENNO_TRY(call.args.boolean("muted"));
    const bool input = VENNO_TRY(call.args.opt_boolean("input")).value_or(false);
    return done_or_error(
        on_blocking_pool([=] { return audio_set_mute(muted, input); }, fail(std::string(kTaskRefused))));
}

Result<json> audio_set_default_command(const CommandCall& call) {
    const std::string id = VENNO_TRY(call.args.text("id"));
    // The id's shape is checked before any work is handed on.
    if (!parse_audio_device_id(id)) return fail(std::string(kInvalidDeviceId));
    return done_or_error(on_blocking_pool([id] { return audio_set_default(id); }, fail(std::string(kTaskRefused))));
}

Result<json> network_state_command(const CommandCall&) {
    return json(on_blocking_pool([] { return network_snapshot(); }, NetworkState{}));
}

Result<json> voice_open_settings_command(const CommandCall& call) {
    const std::string page = VENNO_TRY(call.args.text("page"));
    return done_or_error(voice_open_settings(page));
}

}  // namespace

std::span<const CommandEntry> device_commands() {
    // The status commands talk to servers and read /proc, so they run on the
    // task pool; opening the settings only starts a program.
    static const CommandEntry kCommands[] = {
        {"audio_state", CommandMode::Async, audio_state_command},
        {"audio_set_volume", CommandMode::Async, audio_set_volume_command},
        {"audio_set_mute", CommandMode::Async, audio_set_mute_command},
        {"audio_set_default", CommandMode::Async, audio_set_default_command},
        {"network_state", CommandMode::Async, network_state_command},
        {"voice_open_settings", CommandMode::Sync, voice_open_settings_command},
    };
    return kCommands;
}

std::vector<CommandEntry> PrivacyService::commands() {
    // Reads /proc and asks the sound server: on the task pool.
    return {
        {"privacy_state", CommandMode::Async,
         [this](const CommandCall&) -> Result<json> {
             return json(on_blocking_pool([this] { return privacy_snapshot(sources_); }, PrivacyState{}));
         }},
    };
}

void PrivacyService::start() {
    (void)watches_.start([this](WatchControl& control) { webcam_watch_loop(sources_, control); }, kPrivacyWebcamThread);
    (void)watches_.start([this](WatchControl& control) { microphone_watch_loop(sources_, control); },
                         kPrivacyMicrophoneThread);
}

std::vector<CommandEntry> DictationService::commands() {
    // Both only touch the running dictation's slot or start its thread.
    return {
        {"voice_start", CommandMode::Sync,
         [this](const CommandCall& call) -> Result<json> {
             auto lang = VENNO_TRY(call.args.opt_text("lang"));
             return done_or_error(start(lang));
         }},
        {"voice_stop", CommandMode::Sync,
         [this](const CommandCall&) -> Result<json> {
             stop();
             return json(nullptr);
         }},
    };
}

std::span<const std::string_view> device_events() {
    static constexpr std::string_view kEvents[] = {
        "audio://devices", "audio://volume", "network://changed", "privacy://state", "island://voice",
    };
    return kEvents;
}

}  // namespace venno
