// Audio devices over the PulseAudio client library. Outputs are sinks,
// inputs the sources that are not a sink's monitor; ids carry the server's
// device names.
#include <cmath>

#include "kernel/events.h"
#include "platform/pulse_server.h"
#include "system/audio.h"
#include "system/audio_pulse_linux.h"

namespace venno {
namespace {

using std::chrono::milliseconds;

constexpr const char* kDefaultSink = "@DEFAULT_SINK@";
constexpr const char* kDefaultSource = "@DEFAULT_SOURCE@";

// A burst of notifications from one change (a device added, removed and made
// default) is folded into one snapshot.
constexpr milliseconds kFold{150};

float level_of(const pa_cvolume& volume) {
    if (!pa_cvolume_valid(&volume)) return 0;
    return static_cast<float>(pa_cvolume_max(&volume)) / static_cast<float>(PA_VOLUME_NORM);
}

AudioDevice device_entry(const PulseDevice& d, bool input, std::string_view default_name) {
    AudioDevice out;
    out.id = (input ? "source:" : "sink:") + d.name;
    out.name = d.description;
    out.is_default = !default_name.empty() && d.name == default_name;
    out.kind = audio_device_kind(d.description + " " + d.form_factor + " " + d.bus, input);
    return out;
}

AudioState snapshot_of(PulseSession& session) {
    AudioState state;
    auto server = session.server();
    if (!server) return state;
    if (auto sinks = session.sinks()) {
        for (const auto& d : *sinks) {
            state.outputs.push_back(device_entry(d, false, server->default_sink));
            if (state.outputs.back().is_default) {
                state.volume = level_of(d.volume);
                state.muted = d.muted;
            }
        }
    }
    if (auto sources = session.sources()) {
        for (const auto& d : *sources) {
            if (d.monitor) continue;
            state.inputs.push_back(device_entry(d, true, server->default_source));
            if (state.inputs.back().is_default) {
                state.mic_volume = level_of(d.volume);
                state.mic_muted = d.muted;
            }
        }
    }
    return state;
}

Result<std::unique_ptr<PulseSession>> command_session() { return PulseSession::connect("Venno Island"); }

struct OutputLevel {
    std::string sink;
    float volume = 0;
    bool muted = false;
    bool operator==(const OutputLevel&) const = default;
};

std::optional<OutputLevel> default_output_level(PulseSession& session) {
    auto sink = session.sink(kDefaultSink);
    if (!sink) return std::nullopt;
    return OutputLevel{sink->name, level_of(sink->volume), sink->muted};
}

// A volume event says the default output's level changed; another output
// becoming the default is news for "audio://devices", not for this.
bool level_changed(const std::optional<OutputLevel>& before, const std::optional<OutputLevel>& now) {
    return before && now && before->sink == now->sink && *before != *now;
}

// One connection's life: watch until it breaks or stop is asked. False when
// the subscription could not be made.
bool watch_connection(PulseSession& session, WatchControl& control, bool announce) {
    bool devices = false, volume = false;
    auto subscribed = session.subscribe(
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                            PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_CARD),
        [&](pa_subscription_event_type_t type, std::uint32_t) {
            const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            const bool membership = kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE;
            if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_CHANGE)
                volume = true;
            else if (facility == PA_SUBSCRIPTION_EVENT_SERVER || facility == PA_SUBSCRIPTION_EVENT_CARD || membership)
                devices = true;
        });
    if (!subscribed) return false;

    auto last = default_output_level(session);
    // After a lost connection the devices may be others now.
    if (announce) emit_json("audio://devices", snapshot_of(session));
    control.set_waker([&session] { session.wake(); });
    control.mark_ready();
    while (!control.stopping()) {
        // A change that came in while the last state was being read is
        // handled before waiting again.
        if (!devices && !volume && !session.iterate(milliseconds(-1))) break;
        if (devices) {
            const auto until = std::chrono::steady_clock::now() + kFold;
            bool alive = true;
            for (auto left = kFold; alive && left.count() > 0;
                 left = std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now()))
                alive = session.iterate(left);
            if (!alive) break;
            devices = volume = false;
            AudioState state = snapshot_of(session);
            last = default_output_level(session);
            emit_json("audio://devices", state);
        }
        if (volume) {
            volume = false;
            auto now = default_output_level(session);
            if (level_changed(last, now)) emit_json("audio://volume", volume_event(now->volume, now->muted));
            last = now;
        }
    }
    control.set_waker({});
    return true;
}

}  // namespace

AudioState audio_snapshot() {
    auto session = command_session();
    if (!session) return {};
    return snapshot_of(**session);
}

Result<void> audio_set_volume(float volume, bool input) {
    volume = clamp_volume(volume);
    auto session = VENNO_TRY(command_session());
    auto device = VENNO_TRY(input ? session->source(kDefaultSource) : session->sink(kDefaultSink));
    pa_cvolume levels = device.volume;
    if (!pa_cvolume_valid(&levels)) pa_cvolume_init(&levels), pa_cvolume_set(&levels, 1, PA_VOLUME_MUTED);
    // Scaling keeps the balance between channels; the loudest gets the level.
    pa_cvolume_scale(&levels, static_cast<pa_volume_t>(std::lround(volume * PA_VOLUME_NORM)));
    return session->set_volume(input, device.name, levels);
}

Result<void> audio_set_mute(bool muted, bool input) {
    auto session = VENNO_TRY(command_session());
    auto device = VENNO_TRY(input ? session->source(kDefaultSource) : session->sink(kDefaultSink));
    return session->set_mute(input, device.name, muted);
}

Result<void> audio_set_default(std::string_view id) {
    auto ref = parse_audio_device_id(id);
    if (!ref) return fail(std::string(kInvalidDeviceId));
    auto session = command_session();
    if (!session) return fail("IPolicyConfig no disponible: " + session.error());
    auto devices = VENNO_TRY(ref->input ? (*session)->sources() : (*session)->sinks());
    const bool present = std::any_of(devices.begin(), devices.end(),
                                     [&](const PulseDevice& d) { return d.name == ref->name && !d.monitor; });
    if (!present) return fail(std::string(kInvalidDeviceId));
    return (*session)->set_default(ref->input, ref->name);
}

void audio_watch_loop(WatchControl& control) {
    bool connected_before = false;
    milliseconds retry{1000};
    while (!control.stopping()) {
        auto session = PulseSession::connect("Venno Island");
        if (session && watch_connection(**session, control, connected_before)) {
            connected_before = true;
            retry = milliseconds(1000);
            if (control.stopping()) break;
            // The server went away: nothing is there to list until it returns.
            emit_json("audio://devices", AudioState{});
            continue;
        }
        // No server (yet): waits for one to come where it would, else tries
        // again, less often the longer it stays away.
        if (!wait_for_pulse_server(control, retry)) break;
        retry = std::min(retry * 2, milliseconds(30000));
    }
}

}  // namespace venno
