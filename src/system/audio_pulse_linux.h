#pragma once
// One client connection to the PulseAudio server (PipeWire serves the same
// protocol), driven by its own main loop on the calling thread. Commands make
// one per call on the blocking pool; the audio and microphone watchers each
// keep one for their life. Every wait is bounded, and the server is never
// started on our behalf.
#include <poll.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/result.h"

namespace venno {

// Every wait for the server: connecting, and each request.
inline constexpr std::chrono::milliseconds kPulseWait{5000};

struct PulseDevice {
    std::uint32_t index = PA_INVALID_INDEX;
    std::string name;
    std::string description;
    std::string form_factor;  // device.form_factor
    std::string bus;          // device.bus
    bool monitor = false;     // a sink's monitor source
    pa_cvolume volume{};
    bool muted = false;
};

struct PulseServer {
    std::string default_sink;
    std::string default_source;
};

// A recording stream and the program behind it.
struct PulseSourceOutput {
    std::uint32_t source = PA_INVALID_INDEX;
    std::string app;  // application.process.binary, else application.name
};

// "Connection refused (pa error 6)": the library's text and its code.
std::string pulse_error_text(int code);

class PulseSession {
public:
    // Connects without autospawn; the server comes from PULSE_SERVER or the
    // user's runtime folder, as for every client. Fails at once, refused,
    // when no server can be there (platform/pulse_server.h).
    static Result<std::unique_ptr<PulseSession>> connect(const char* client_name,
                                                         std::chrono::milliseconds limit = kPulseWait);
    ~PulseSession();
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    Result<PulseServer> server();
    Result<std::vector<PulseDevice>> sinks();
    Result<std::vector<PulseDevice>> sources();
    // One device by name; the server's "@DEFAULT_SINK@" and "@DEFAULT_SOURCE@" work too.
    Result<PulseDevice> sink(const std::string& name);
    Result<PulseDevice> source(const std::string& name);
    Result<std::vector<PulseSourceOutput>> source_outputs();

    Result<void> set_volume(bool source, const std::string& name, const pa_cvolume& volume);
    Result<void> set_mute(bool source, const std::string& name, bool muted);
    Result<void> set_default(bool source, const std::string& name);

    // Watching: the handler sees every event of the mask, on this thread,
    // while iterate runs.
    using EventHandler = std::function<void(pa_subscription_event_type_t type, std::uint32_t index)>;
    Result<void> subscribe(pa_subscription_mask_t mask, EventHandler handler);

    // Runs the loop once, waiting at most `wait` (negative: until something
    // happens or wake is called). False once the connection is gone.
    bool iterate(std::chrono::milliseconds wait);
    // Ends a waiting iterate early; callable from any thread. A wake that
    // lands before the wait begins still ends it.
    void wake();
    bool alive() const;

    // The current error of the connection, as pulse_error_text.
    std::string error_text() const;

private:
    PulseSession() = default;
    Result<void> await(pa_operation* op);
    static int poll_with_wake(pollfd* fds, unsigned long count, int timeout, void* self);

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    EventHandler on_event_;
    int wake_fd_ = -1;            // an eventfd, readable while a wake is pending
    std::vector<pollfd> polled_;  // the loop's descriptors and wake_fd_
};

}  // namespace venno
