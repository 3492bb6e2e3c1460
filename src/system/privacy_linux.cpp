// Cameras are Video4Linux capture nodes; a camera is in use while another
// process holds one of its nodes open. Microphones are the PulseAudio sources
// that are not a sink's monitor; a microphone is in use while a recording
// stream reads from one. The watchers wait on inotify and on the server's
// events; nothing polls.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>
#include <system_error>

#include "kernel/events.h"
#include "kernel/fd.h"
#include "kernel/files.h"
#include "platform/pulse_server.h"
#include "platform/stop_wake.h"
#include "system/audio_pulse_linux.h"
#include "system/privacy.h"

namespace venno {
namespace {

using std::chrono::milliseconds;

// Parses the whole string: "12" gives 12, while "12a" or an empty string gives nothing.
std::optional<long> number_of(std::string_view text) {
    long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The video nodes by their number: video0, video1, ... video10.
std::vector<std::filesystem::path> video_nodes(const PrivacySources& s) {
    std::vector<std::pair<long, std::filesystem::path>> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(s.dev, ec)) {
        const std::string name = e.path().filename().string();
        if (!name.starts_with(s.video_prefix)) continue;
        // Entries with the prefix but no numeric suffix get -1, so they sort first.
        auto n = number_of(std::string_view(name).substr(s.video_prefix.size()));
        found.emplace_back(n.value_or(-1), e.path());
    }
    // Sorting by number puts video10 after video2, unlike sorting by name.
    std::sort(found.begin(), found.end());
    std::vector<std::filesystem::path> out;
    for (auto& [n, p] : found) out.push_back(std::move(p));
    return out;
}

std::string read_link(const std::filesystem::path& path) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(path, ec);
    // Any error, such as a missing or unreadable link, gives an empty string.
    return ec ? std::string() : target.string();
}

struct MicFacts {
    std::vector<std::string> microphones;
    std::vector<std::string> users;
};

MicFacts mic_facts(PulseSession& session) {
    MicFacts facts;
    std::set<std::uint32_t> microphones;
    // A failed query leaves that list empty rather than failing the whole result.
    if (auto sources = session.sources()) {
        for (const auto& d : *sources) {
            // Sink monitors are skipped; every other source counts as a microphone.
            if (d.monitor) continue;
            microphones.insert(d.index);
            facts.microphones.push_back(d.description);
        }
    }
    // A recording stream counts only if it reads from one of those sources. Each matching stream
    // adds its app, so one program can appear more than once.
    if (auto outputs = session.source_outputs())
        for (const auto& o : *outputs)
            if (microphones.count(o.source)) facts.users.push_back(o.app);
    return facts;
}

MicFacts mic_facts() {
    auto session = PulseSession::connect("Venno Island");
    // With no server reachable, both microphone lists are empty.
    return session ? mic_facts(**session) : MicFacts{};
}

PrivacyState snapshot_with(const PrivacySources& sources, const MicFacts& mic) {
    PrivacyState s;
    s.cameras = list_cameras(sources);
    s.microphones = mic.microphones;
    s.camera_in_use_by = camera_users(sources);
    s.mic_in_use_by = mic.users;
    return s;
}

// Both in-use lists, as each watcher compares them.
struct InUse {
    std::vector<std::string> camera, mic;
    bool operator==(const InUse&) const = default;
};

}  // namespace

std::vector<std::string> list_cameras(const PrivacySources& sources) {
    std::vector<std::string> names;
    for (const auto& node : video_nodes(sources)) {
        // The node is opened non-blocking so the scan does not wait on a busy device. Nodes that
        // cannot be opened are skipped.
        int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        if (ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            // The per-node device_caps is used when the driver reports it, so a camera's
            // non-capture node is not listed as a second camera.
            const auto caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            if (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE))
                names.emplace_back(reinterpret_cast<const char*>(cap.card),
                                   strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
        }
        close(fd);
    }
    return names;
}

std::vector<std::string> camera_users(const PrivacySources& s) {
    // An fd counts when its link target starts with the video node path, e.g. /dev/video.
    const std::string prefix = (s.dev / s.video_prefix).string();
    // This process is excluded, so its own opens of the nodes are never reported as use.
    const long self = getpid();
    std::vector<std::pair<long, std::filesystem::path>> processes;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(s.proc, ec)) {
        auto pid = number_of(e.path().filename().string());
        if (pid && *pid != self) processes.emplace_back(*pid, e.path());
    }
    std::sort(processes.begin(), processes.end());
    std::vector<std::string> users;
    for (const auto& [pid, dir] : processes) {
        std::error_code fd_ec;
        // If a process's fd folder cannot be read, the error ends this loop quietly and the
        // process is not listed.
        for (const auto& fd : std::filesystem::directory_iterator(dir / "fd", fd_ec)) {
            if (!read_link(fd.path()).starts_with(prefix)) continue;
            std::string name = program_of_exe(read_link(dir / "exe"));
            if (name.empty()) {
                // Another user's process: its command name is still readable.
                name = read_whole_file(dir / "comm", 256).value_or("");
                while (!name.empty() && name.back() == '\n') name.pop_back();
            }
            users.push_back(std::move(name));
            // One entry per process, however many nodes it holds.
            break;
        }
    }
    return users;
}

PrivacyState privacy_snapshot(const PrivacySources& sources) { return snapshot_with(sources, mic_facts()); }

void webcam_watch_loop(const PrivacySources& s, WatchControl& control) {
    Fd notifier(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    const int watch = notifier.get();
    // The folder only for video nodes coming and going; each node for its
    // opens and closes, so other devices' traffic never wakes this thread.
    const int folder = watch < 0 ? -1 : inotify_add_watch(watch, s.dev.c_str(), IN_CREATE | IN_DELETE);
    if (folder < 0) return;  // nothing to wait on: this watcher ends, as a Windows one without its key does
    StopWake wake(control);
    if (!wake) return;
    auto watch_nodes = [&] {
        // A failure to add a watch, e.g. for a node that is already gone, is ignored.
        for (const auto& node : video_nodes(s)) (void)inotify_add_watch(watch, node.c_str(), IN_OPEN | IN_CLOSE);
    };
    watch_nodes();
    // The baseline is taken before mark_ready, so the first change is compared against the state
    // at start.
    InUse last{camera_users(s), mic_facts().users};
    control.mark_ready();
    alignas(inotify_event) char buffer[4096];
    while (!control.stopping()) {
        pollfd fds[2] = {{watch, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        bool relevant = false;
        // The descriptor is non-blocking, so this reads and handles every queued event until none
        // are left.
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                // Any event on a node counts; an event on the folder counts only for a name with
                // the video prefix.
                if (e->wd != folder)
                    relevant = true;
                else if (e->len > 0 && std::string_view(e->name).starts_with(s.video_prefix))
                    relevant = true;
                // Events vary in length: each is a header followed by a name field of len bytes.
                p += sizeof(inotify_event) + e->len;
            }
        }
        if (!relevant) continue;
        // The opener's descriptor shows in /proc only once its open returns.
        if (!control.sleep_for(milliseconds(100))) break;
        // Events that arrived during the pause are dropped; the scan below covers them.
        while (read(watch, buffer, sizeof buffer) > 0) {}
        // New nodes are watched too (a node already watched keeps its watch).
        watch_nodes();
        InUse now{camera_users(s), mic_facts().users};
        // A new state is sent only when the camera or microphone users change; device lists alone
        // never trigger a send.
        if (now == last) continue;
        last = std::move(now);
        // The full snapshot, device lists included, is read afresh at this point.
        emit_json("privacy://state", privacy_snapshot(s));
    }
}

void microphone_watch_loop(const PrivacySources& sources, WatchControl& control) {
    // The backoff used between failed connections.
    milliseconds retry{1000};
    while (!control.stopping()) {
        auto session = PulseSession::connect("Venno Island");
        bool changed = false;
        // Subscribes only to recording-stream events. The callback just sets a flag, which is
        // checked after each iterate.
        if (session && (*session)->subscribe(PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT,
                                             [&](pa_subscription_event_type_t, std::uint32_t) { changed = true; })) {
            // A working connection resets the backoff.
            retry = milliseconds(1000);
            PulseSession& pulse = **session;
            InUse last{camera_users(sources), mic_facts(pulse).users};
            // The waker lets a stop interrupt the blocking iterate.
            control.set_waker([&pulse] { pulse.wake(); });
            control.mark_ready();
            // When iterate returns false, the inner loop ends and the outer loop reconnects.
            while (!control.stopping() && pulse.iterate(milliseconds(-1))) {
                if (!changed) continue;
                changed = false;
                MicFacts mic = mic_facts(pulse);
                InUse now{camera_users(sources), mic.users};
                if (now == last) continue;
                last = std::move(now);
                // The microphone facts just read are reused rather than queried again.
                emit_json("privacy://state", snapshot_with(sources, mic));
            }
            // The waker is cleared before the session goes out of scope, so it never points at a
            // session that is gone.
            control.set_waker({});
            // After a session ends, reconnecting starts at once, without a wait.
            continue;
        }
        if (!wait_for_pulse_server(control, retry)) break;
        // The wait doubles after each failure: 1 s, 2 s, 4 s and so on, up to 30 s.
        retry = std::min(retry * 2, milliseconds(30000));
    }
}

}  // namespace venno
