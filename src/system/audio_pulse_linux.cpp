/*
 * Wraps one PulseAudio client context on a private pa_mainloop whose poll function also watches an
 * eventfd, so another thread can end a wait through wake. connect builds the loop, the eventfd and
 * the context, then runs iterate until the context is ready, fails or the limit passes. Each query
 * and setter sends one request and hands the operation to await, which runs iterate until the
 * request ends or kPulseWait passes. The static callbacks write into a Gathered, an optional or a
 * bool on the caller's stack that lives only for that wait. Events reach the stored handler only
 * while iterate runs on the owning thread.
 */
#include "system/audio_pulse_linux.h"

#include <fmt/format.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <optional>

#include "platform/pulse_server.h"

namespace venno {
namespace {

using Clock = std::chrono::steady_clock;

// Returns "" when the proplist is null or the key is absent, so callers never deal with a null
// pointer.
std::string prop(pa_proplist* list, const char* key) {
    const char* v = list ? pa_proplist_gets(list, key) : nullptr;
    return v ? v : "";
}

// Serves both pa_sink_info and pa_source_info, which share these field names; monitor stays false
// here and only on_source sets it.
template <class Info>
PulseDevice device_of(const Info* info) {
    PulseDevice d;
    d.index = info->index;
    d.name = info->name ? info->name : "";
    d.description = info->description ? info->description : "";
    d.form_factor = prop(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
    d.bus = prop(info->proplist, PA_PROP_DEVICE_BUS);
    d.volume = info->volume;
    d.muted = info->mute != 0;
    return d;
}

// What a list request gathers, and whether the server refused it.
template <class T>
struct Gathered {
    // One entry per info record delivered before the end of the list.
    std::vector<T> items;
    // Set when a callback sees a negative eol, the library's sign that the server answered the
    // request with an error.
    bool failed = false;
};

// libpulse calls this once per item with eol 0, then once more with eol 1 at the end or negative
// on error; it serves both the list request and the lookup by name.
void on_sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* out = static_cast<Gathered<PulseDevice>*>(data);
    if (eol < 0)
        out->failed = true;
    else if (eol == 0 && info)
        out->items.push_back(device_of(info));
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* out = static_cast<Gathered<PulseDevice>*>(data);
    if (eol < 0) out->failed = true;
    if (eol != 0 || !info) return;
    auto d = device_of(info);
    // monitor_of_sink holds a sink index only for a sink's monitor source, and PA_INVALID_INDEX
    // for every other source.
    d.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    out->items.push_back(std::move(d));
}

void on_source_output(pa_context*, const pa_source_output_info* info, int eol, void* data) {
    auto* out = static_cast<Gathered<PulseSourceOutput>*>(data);
    if (eol < 0) out->failed = true;
    if (eol != 0 || !info) return;
    PulseSourceOutput o;
    o.source = info->source;
    o.app = prop(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    // Streams without a process binary property fall back to the application name, and may end up
    // with an empty app.
    if (o.app.empty()) o.app = prop(info->proplist, PA_PROP_APPLICATION_NAME);
    out->items.push_back(std::move(o));
}

// A null info leaves out empty, which server() reports as an error.
void on_server(pa_context*, const pa_server_info* info, void* data) {
    auto* out = static_cast<std::optional<PulseServer>*>(data);
    if (!info) return;
    out->emplace();
    (*out)->default_sink = info->default_sink_name ? info->default_sink_name : "";
    (*out)->default_source = info->default_source_name ? info->default_source_name : "";
}

// Stores the server's verdict in the caller's bool; if the callback never runs, the bool keeps its
// initial false.
void on_success(pa_context*, int success, void* data) { *static_cast<bool*>(data) = success != 0; }

// data points at the session's on_event_ member, so it stays valid while the session lives; the
// destructor clears this callback before disconnecting, and an empty handler is skipped.
void on_event(pa_context*, pa_subscription_event_type_t type, std::uint32_t index, void* data) {
    auto* handler = static_cast<PulseSession::EventHandler*>(data);
    if (*handler) (*handler)(type, index);
}

}  // namespace

// Puts the library's message first and the numeric code in parentheses after it.
std::string pulse_error_text(int code) { return fmt::format("{} (pa error {})", pa_strerror(code), code); }

// The session is built with new because the constructor is private, and every early return relies
// on the destructor to release whichever of loop, eventfd and context was already made.
Result<std::unique_ptr<PulseSession>> PulseSession::connect(const char* client_name, std::chrono::milliseconds limit) {
    std::unique_ptr<PulseSession> session(new PulseSession());
    session->loop_ = pa_mainloop_new();
    session->wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!session->loop_ || session->wake_fd_ < 0) return fail(pulse_error_text(PA_ERR_INTERNAL));
    // The library's own wakeup is drained as each iteration prepares, so a
    // wake landing between a caller's last check and the wait would be lost
    // and the wait could last for ever. Ours stays readable until a poll sees it.
    pa_mainloop_set_poll_func(session->loop_, poll_with_wake, session.get());
    int error = 0;
    // On failure pulse_connect returns null and leaves the library's code in error.
    session->context_ = pulse_connect(pa_mainloop_get_api(session->loop_), client_name, error);
    if (!session->context_) return fail(pulse_error_text(error));
    const auto deadline = Clock::now() + limit;
    for (;;) {
        switch (pa_context_get_state(session->context_)) {
            case PA_CONTEXT_READY: return session;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED: return fail(session->error_text());
            default: break;
        }
        // With a 5000 ms limit and 4990 ms already spent, left is 10 ms and iterate waits at most
        // that long; once the cast rounds down to 0, the connection times out.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return fail(pulse_error_text(PA_ERR_TIMEOUT));
        // The result is ignored because the state check at the top of the next pass catches
        // failure and termination.
        session->iterate(left);
    }
}

// Clears the subscribe callback first so no event reaches on_event_ during disconnect, and unrefs
// the context before freeing the loop whose API it uses.
PulseSession::~PulseSession() {
    if (context_) {
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
    if (wake_fd_ >= 0) close(wake_fd_);
}

bool PulseSession::alive() const { return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY; }

// A missing context reports connection refused, and a zero errno reports connection terminated, so
// the text never carries code 0.
std::string PulseSession::error_text() const {
    int code = context_ ? pa_context_errno(context_) : PA_ERR_CONNECTIONREFUSED;
    return pulse_error_text(code ? code : PA_ERR_CONNECTIONTERMINATED);
}

bool PulseSession::iterate(std::chrono::milliseconds wait) {
    // Converts milliseconds to the loop's microseconds, with a negative wait meaning block (-1):
    // 5000 ms becomes 5,000,000 µs.
    const long long usec = wait.count() < 0 ? -1 : static_cast<long long>(wait.count()) * 1000;
    // Clamps the timeout so it fits an int: a wait of 3,000,000 ms, that is 3e9 µs, is cut to 2e9
    // µs.
    if (pa_mainloop_prepare(loop_, static_cast<int>(std::min<long long>(usec, 2'000'000'000))) < 0) return false;
    if (pa_mainloop_poll(loop_) < 0) return false;
    if (pa_mainloop_dispatch(loop_) < 0) return false;
    const auto state = pa_context_get_state(context_);
    return state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED;
}

// Copies the loop's descriptors into polled_, appends wake_fd_, polls them all, then copies
// revents back so the loop sees only its own descriptors.
int PulseSession::poll_with_wake(pollfd* fds, unsigned long count, int timeout, void* data) {
    auto* self = static_cast<PulseSession*>(data);
    self->polled_.assign(fds, fds + count);
    self->polled_.push_back({self->wake_fd_, POLLIN, 0});
    int ready = poll(self->polled_.data(), self->polled_.size(), timeout);
    if (ready < 0) return ready;
    for (unsigned long i = 0; i < count; ++i) fds[i].revents = self->polled_[i].revents;
    // Reading an eventfd returns its whole counter and resets it to zero, so several wakes
    // collapse into one and the next wait blocks again.
    if (self->polled_.back().revents) {
        std::uint64_t pending = 0;
        (void)!read(self->wake_fd_, &pending, sizeof pending);
        --ready;  // the loop counts only its own descriptors
    }
    return ready;
}

// Adds 1 to the eventfd counter; the descriptor is non-blocking, and the result is ignored because
// one pending wake is enough.
void PulseSession::wake() {
    const std::uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
}

// Takes ownership of op and unrefs it on every path; a null op means the request could not be
// sent.
Result<void> PulseSession::await(pa_operation* op) {
    if (!op) return fail(error_text());
    const auto deadline = Clock::now() + kPulseWait;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // On timeout or a lost connection, the operation is cancelled so its callback cannot later
        // write into the caller's stack object after this returns.
        if (left.count() <= 0 || !alive() || !iterate(left)) {
            pa_operation_cancel(op);
            pa_operation_unref(op);
            return fail(alive() ? pulse_error_text(PA_ERR_TIMEOUT) : error_text());
        }
    }
    // Anything other than DONE here, such as a cancellation by the library, counts as failure.
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    if (!done) return fail(error_text());
    return {};
}

Result<PulseServer> PulseSession::server() {
    std::optional<PulseServer> out;
    VENNO_TRY(await(pa_context_get_server_info(context_, on_server, &out)));
    if (!out) return fail(error_text());
    return *out;
}

Result<std::vector<PulseDevice>> PulseSession::sinks() {
    Gathered<PulseDevice> out;
    VENNO_TRY(await(pa_context_get_sink_info_list(context_, on_sink, &out)));
    // The list may be partly filled when failed is set; the partial items are dropped.
    if (out.failed) return fail(error_text());
    return std::move(out.items);
}

Result<std::vector<PulseDevice>> PulseSession::sources() {
    Gathered<PulseDevice> out;
    VENNO_TRY(await(pa_context_get_source_info_list(context_, on_source, &out)));
    if (out.failed) return fail(error_text());
    return std::move(out.items);
}

Result<PulseDevice> PulseSession::sink(const std::string& name) {
    Gathered<PulseDevice> out;
    VENNO_TRY(await(pa_context_get_sink_info_by_name(context_, name.c_str(), on_sink, &out)));
    // An unknown name makes the server answer with an error (failed), and the empty check covers a
    // list that ends without any item.
    if (out.failed || out.items.empty()) return fail(error_text());
    return std::move(out.items.front());
}

Result<PulseDevice> PulseSession::source(const std::string& name) {
    Gathered<PulseDevice> out;
    VENNO_TRY(await(pa_context_get_source_info_by_name(context_, name.c_str(), on_source, &out)));
    if (out.failed || out.items.empty()) return fail(error_text());
    return std::move(out.items.front());
}

Result<std::vector<PulseSourceOutput>> PulseSession::source_outputs() {
    Gathered<PulseSourceOutput> out;
    VENNO_TRY(await(pa_context_get_source_output_info_list(context_, on_source_output, &out)));
    if (out.failed) return fail(error_text());
    return std::move(out.items);
}

// source picks the source call over the sink call; ok stays false unless the server confirms.
Result<void> PulseSession::set_volume(bool source, const std::string& name, const pa_cvolume& volume) {
    bool ok = false;
    VENNO_TRY(await(source ? pa_context_set_source_volume_by_name(context_, name.c_str(), &volume, on_success, &ok)
                           : pa_context_set_sink_volume_by_name(context_, name.c_str(), &volume, on_success, &ok)));
    if (!ok) return fail(error_text());
    return {};
}

Result<void> PulseSession::set_mute(bool source, const std::string& name, bool muted) {
    bool ok = false;
    VENNO_TRY(await(source ? pa_context_set_source_mute_by_name(context_, name.c_str(), muted, on_success, &ok)
                           : pa_context_set_sink_mute_by_name(context_, name.c_str(), muted, on_success, &ok)));
    if (!ok) return fail(error_text());
    return {};
}

Result<void> PulseSession::set_default(bool source, const std::string& name) {
    bool ok = false;
    VENNO_TRY(await(source ? pa_context_set_default_source(context_, name.c_str(), on_success, &ok)
                           : pa_context_set_default_sink(context_, name.c_str(), on_success, &ok)));
    if (!ok) return fail(error_text());
    return {};
}

// The handler is stored and installed before the subscribe request, so events following the
// server's confirmation are not lost; a second call replaces the handler.
Result<void> PulseSession::subscribe(pa_subscription_mask_t mask, EventHandler handler) {
    on_event_ = std::move(handler);
    pa_context_set_subscribe_callback(context_, on_event, &on_event_);
    bool ok = false;
    VENNO_TRY(await(pa_context_subscribe(context_, mask, on_success, &ok)));
    if (!ok) return fail(error_text());
    return {};
}

}  // namespace venno
