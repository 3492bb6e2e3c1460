// Following the music player on Linux: its PulseAudio sink inputs (found by
// the process behind them, heard through a peak-detecting monitor stream)
// and its state file.
#include <pulse/pulseaudio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>

#include "integrations/media.h"
#include "integrations/media_service.h"
#include "integrations/music_player.h"
#include "kernel/clock.h"
#include "kernel/files.h"
#include "kernel/program_name.h"
#include "platform/path_watch.h"
#include "platform/pulse_server.h"

namespace venno {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Meter streams sample the player's output this often (peaks per second).
constexpr std::uint32_t kMeterRate = 10;

struct Meter {
    pa_stream* stream = nullptr;
    float peak = 0;  // the loudest sample since the last cycle
};

struct SinkInput {
    std::uint32_t index = 0;
    std::uint32_t sink = 0;
    std::uint32_t pid = 0;
    bool corked = false;
};

struct Audio {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // What the last look for a server found; while none may answer, the
    // places it looked at are waited on.
    PulseOutlook outlook;
    // The server tells of streams coming, changing and going: while the
    // player is not among them, a new list is asked for only then.
    bool subscribed = false;
    bool inputs_changed = false;
    std::map<std::uint32_t, std::unique_ptr<Meter>> meters;    // by sink input
    std::map<std::uint32_t, std::optional<std::string>> pids;  // pid -> player's exe
};

bool context_ready(const Audio& a) { return a.context && pa_context_get_state(a.context) == PA_CONTEXT_READY; }

void drop_meter(Meter& m) {
    if (m.stream) {
        pa_stream_set_read_callback(m.stream, nullptr, nullptr);
        pa_stream_disconnect(m.stream);
        pa_stream_unref(m.stream);
        m.stream = nullptr;
    }
}

void disconnect(Audio& a) {
    for (auto& [index, meter] : a.meters) drop_meter(*meter);
    a.meters.clear();
    a.subscribed = false;
    if (a.context) {
        pa_context_set_subscribe_callback(a.context, nullptr, nullptr);
        pa_context_disconnect(a.context);
        pa_context_unref(a.context);
        a.context = nullptr;
    }
}

// Runs the loop until `done` holds or the context fails.
template <class Done>
void iterate_until(Audio& a, Done done) {
    while (!done()) {
        auto state = pa_context_get_state(a.context);
        if (!PA_CONTEXT_IS_GOOD(state)) return;
        if (pa_mainloop_iterate(a.loop, 1, nullptr) < 0) return;
    }
}

bool wait_operation(Audio& a, pa_operation* op) {
    if (op == nullptr) return false;
    iterate_until(a, [&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    bool ok = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return ok;
}

bool connect(Audio& a) {
    a.outlook = pulse_outlook(pulse_places());
    if (!a.outlook.may_answer) return false;
    int error = 0;
    a.context = pulse_connect_now(pa_mainloop_get_api(a.loop), "Venno Island", error);
    if (a.context == nullptr) return false;
    iterate_until(a, [&] { return pa_context_get_state(a.context) == PA_CONTEXT_READY; });
    if (!context_ready(a)) {
        disconnect(a);
        return false;
    }
    pa_context_set_subscribe_callback(
        a.context,
        [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* data) {
            static_cast<Audio*>(data)->inputs_changed = true;
        },
        &a);
    a.subscribed =
        wait_operation(a, pa_context_subscribe(a.context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
    return true;
}

std::vector<SinkInput> sink_inputs(Audio& a) {
    std::vector<SinkInput> list;
    auto* op = pa_context_get_sink_input_info_list(
        a.context,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
            if (eol || info == nullptr) return;
            SinkInput in{info->index, info->sink, 0, info->corked != 0};
            if (const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID))
                in.pid = static_cast<std::uint32_t>(std::strtoul(pid, nullptr, 10));
            static_cast<std::vector<SinkInput>*>(data)->push_back(in);
        },
        &list);
    if (!wait_operation(a, op)) list.clear();
    return list;
}

// The executable behind a process when it is the player, looked up once per pid.
std::optional<std::string> player_exe(Audio& a, std::uint32_t pid) {
    if (auto hit = a.pids.find(pid); hit != a.pids.end()) return hit->second;
    std::optional<std::string> exe;
    char link[PATH_MAX];
    auto proc = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    if (n > 0) {
        std::string path(link, static_cast<std::size_t>(n));
        auto slash = path.rfind('/');
        if (same_program(path.substr(slash == std::string::npos ? 0 : slash + 1), kPlayerProgram)) exe = path;
    }
    if (a.pids.size() >= kPidCacheLimit) a.pids.clear();
    a.pids.emplace(pid, exe);
    return exe;
}

std::optional<std::uint32_t> monitor_of(Audio& a, std::uint32_t sink) {
    std::optional<std::uint32_t> monitor;
    auto* op = pa_context_get_sink_info_by_index(
        a.context, sink,
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            if (!eol && info) *static_cast<std::optional<std::uint32_t>*>(data) = info->monitor_source;
        },
        &monitor);
    if (!wait_operation(a, op)) return std::nullopt;
    return monitor;
}

void on_meter_read(pa_stream* s, size_t, void* data) {
    auto& meter = *static_cast<Meter*>(data);
    const void* bytes = nullptr;
    size_t length = 0;
    while (pa_stream_readable_size(s) > 0) {
        if (pa_stream_peek(s, &bytes, &length) < 0) return;
        if (length == 0) return;
        if (bytes) {
            const auto* samples = static_cast<const float*>(bytes);
            for (size_t i = 0; i < length / sizeof(float); ++i)
                meter.peak = std::max(meter.peak, std::fabs(samples[i]));
        }
        pa_stream_drop(s);
    }
}

// A peak-detecting record stream on the sink's monitor, limited to this input.
std::unique_ptr<Meter> open_meter(Audio& a, const SinkInput& in) {
    auto monitor = monitor_of(a, in.sink);
    if (!monitor) return nullptr;
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kMeterRate, 1};
    auto meter = std::make_unique<Meter>();
    meter->stream = pa_stream_new(a.context, "Venno Island peak", &spec, nullptr);
    if (meter->stream == nullptr) return nullptr;
    pa_stream_set_monitor_stream(meter->stream, in.index);
    pa_stream_set_read_callback(meter->stream, on_meter_read, meter.get());
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = sizeof(float);
    auto device = std::to_string(*monitor);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(meter->stream, device.c_str(), &attr, flags) < 0) {
        drop_meter(*meter);
        return nullptr;
    }
    return meter;
}

AudioScan scan_audio(Audio& a) {
    AudioScan scan;
    if (!context_ready(a)) {
        disconnect(a);
        if (!connect(a)) return scan;
    }
    std::map<std::uint32_t, std::unique_ptr<Meter>> kept;
    for (const auto& in : sink_inputs(a)) {
        if (in.pid == 0) continue;
        auto exe = player_exe(a, in.pid);
        if (!exe) continue;
        scan.exe = exe;
        auto meter = a.meters.contains(in.index) ? std::move(a.meters[in.index]) : open_meter(a, in);
        if (!meter) continue;
        if (!in.corked && meter->peak > kAudiblePeak) scan.audible = true;
        meter->peak = 0;
        kept.emplace(in.index, std::move(meter));
    }
    for (auto& [index, meter] : a.meters)
        if (meter) drop_meter(*meter);
    a.meters = std::move(kept);
    return scan;
}

// Lets the loop serve the meters until the next cycle (none: until woken),
// or until a stop is asked, `woken` is set (each wakes the loop), the
// connection ends, or (when `on_inputs`) the server tells of a stream.
void run_until(Audio& a, std::optional<Clock::time_point> deadline, const WatchControl& control,
               std::atomic<bool>& woken, bool on_inputs) {
    while (!control.stopping() && !woken.exchange(false) && !(on_inputs && a.inputs_changed)) {
        if (a.context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(a.context))) return;
        int timeout_us = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return;
            timeout_us = static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max()));
        }
        if (pa_mainloop_prepare(a.loop, timeout_us) < 0) return;
        if (pa_mainloop_poll(a.loop) < 0) return;
        if (pa_mainloop_dispatch(a.loop) < 0) return;
    }
}

// With the player not found, the state file is waited on instead of looked
// at every cycle, and with no server to ask, the places a server would
// appear at too: what to follow. None while the player is found (its meters
// are read every cycle anyway), or while the server cannot tell of streams.
std::vector<std::string> places_to_follow(const Audio& a, bool found) {
    std::vector<std::string> paths;
    if (context_ready(a)) {
        if (found || !a.subscribed) return {};
    } else {
        if (a.outlook.may_answer) return {};
        paths = a.outlook.looked;
    }
    if (auto file = music_player_file_path()) paths.push_back(file->string());
    return paths;
}

// While the player is not found and nothing else is under way, the record
// changes only by a push or a command (each wakes the watcher), or when a
// push stops being trusted.
std::optional<Clock::time_point> rest_until(MediaService& media) {
    return media.player().with_locked([](const MusicPlayerState& s) -> std::optional<Clock::time_point> {
        if (s.pushed_at && push_is_recent(s, Clock::now())) return *s.pushed_at + kPushTrusted;
        if (s.playing) return Clock::now();
        return std::nullopt;
    });
}

std::int64_t modified_ms(const struct stat& st) {
    if (st.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

// Reads "player.json" when it changed since it was last seen.
void check_player_file(MediaService& media, std::int64_t& last_seen) {
    auto path = music_player_file_path();
    if (!path) return;
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) return;
    auto mtime = modified_ms(st);
    if (mtime == last_seen) return;
    last_seen = mtime;  // a bad file is not read again until it changes
    auto file = read_player_file(*path);
    if (!file || !file->current) return;
    auto now = Clock::now();
    auto now_ms = static_cast<std::int64_t>(now_unix_ms());
    media.player().with_locked(
        [&](MusicPlayerState& s) { apply_player_file(s, *file->current, file->position_ms, mtime, now, now_ms); });
    media.send(MediaCommand::refresh());
}

}  // namespace

void music_player_watch_loop(MediaService& media, WatchControl& control) {
    Audio audio;
    audio.loop = pa_mainloop_new();
    if (audio.loop == nullptr) return;
    // Set by a push, a command, or a change of a followed place (where a
    // server would appear, the state file); each ends the wait between cycles.
    std::atomic<bool> woken{false};
    PathWatch places;
    struct Woken {
        PathWatch& places;
        std::atomic<bool>& woken;
    } on_places{places, woken};
    // A loop that cannot watch a descriptor (no sound library at all) looks
    // on its timer instead.
    pa_mainloop_api* api = pa_mainloop_get_api(audio.loop);
    pa_io_event* places_event = nullptr;
    if (places.fd() >= 0 && api != nullptr && api->io_new != nullptr)
        places_event = api->io_new(
            api, places.fd(), PA_IO_EVENT_INPUT,
            [](pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* data) {
                auto& w = *static_cast<Woken*>(data);
                if (w.places.changed()) w.woken = true;
            },
            &on_places);
    control.set_waker([loop = audio.loop] { pa_mainloop_wakeup(loop); });
    media.set_player_waker([loop = audio.loop, &woken] {
        woken = true;
        pa_mainloop_wakeup(loop);
    });
    bool found_before = false;
    bool announced = false;
    std::int64_t file_seen = 0;
    // What the last cycle found to follow (places_to_follow), followed again
    // before each look (a folder on the way may have come): a change after
    // the look wakes the wait, one before it is seen by the look.
    std::vector<std::string> followed;
    bool following = false;
    while (!control.stopping()) {
        if (!followed.empty()) following = places_event != nullptr && places.follow(followed);
        auto cycle = Clock::now();
        audio.inputs_changed = false;
        auto scan = scan_audio(audio);
        auto now = Clock::now();
        auto now_ms = static_cast<std::int64_t>(now_unix_ms());
        bool found = scan.exe.has_value();
        bool playing = media.player().with_locked([&](MusicPlayerState& s) {
            apply_audio_scan(s, scan, now, now_ms);
            return s.playing;
        });
        if (found != found_before || playing != announced) {
            announced = playing;
            found_before = found;
            media.send(MediaCommand::refresh());
        }
        check_player_file(media, file_seen);
        if (!found) media.player().with_locked([](MusicPlayerState& s) { s.exe.reset(); });

        if (auto wanted = places_to_follow(audio, found); wanted != followed) {
            followed = std::move(wanted);
            // Other places: followed, then looked at again at once.
            if (!followed.empty()) continue;
            following = places.follow({});
        }
        std::optional<Clock::time_point> next = cycle + (found ? 250ms : 3000ms);
        if (!followed.empty() && following) next = rest_until(media);
        run_until(audio, next, control, woken, !found);
    }
    media.set_player_waker({});
    control.set_waker({});
    if (places_event != nullptr) api->io_free(places_event);
    disconnect(audio);
    pa_mainloop_free(audio.loop);
}

}  // namespace venno
