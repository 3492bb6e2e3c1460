// The PulseAudio client functions the program calls, defined here and
// forwarded to the library opened at the first call (see kernel/library.h):
// libpulse brings its common library, libsndfile and every codec libsndfile
// reads, a dozen libraries the loader would otherwise load and relocate
// before main, though nothing the first frame shows uses sound. Callers
// include <pulse/...> and call the library as usual.
//
// Without the library the island still works, without sound: the loop
// functions run a loop with nothing to watch but its own wake-up (waiting as
// asked, waking when told), and everything else answers as the library does
// when no server is there. The parts that use sound then behave as they do
// when no server answers.
#include <poll.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "kernel/library.h"

// Every function the program calls, by name.
#define VENNO_PULSE_FUNCTIONS(F)              \
    F(pa_context_connect)                     \
    F(pa_context_disconnect)                  \
    F(pa_context_errno)                       \
    F(pa_context_get_server_info)             \
    F(pa_context_get_sink_info_by_index)      \
    F(pa_context_get_sink_info_by_name)       \
    F(pa_context_get_sink_info_list)          \
    F(pa_context_get_sink_input_info_list)    \
    F(pa_context_get_source_info_by_name)     \
    F(pa_context_get_source_info_list)        \
    F(pa_context_get_source_output_info_list) \
    F(pa_context_get_state)                   \
    F(pa_context_new_with_proplist)           \
    F(pa_context_set_default_sink)            \
    F(pa_context_set_default_source)          \
    F(pa_context_set_sink_mute_by_name)       \
    F(pa_context_set_sink_volume_by_name)     \
    F(pa_context_set_source_mute_by_name)     \
    F(pa_context_set_source_volume_by_name)   \
    F(pa_context_set_subscribe_callback)      \
    F(pa_context_subscribe)                   \
    F(pa_context_unref)                       \
    F(pa_cvolume_init)                        \
    F(pa_cvolume_max)                         \
    F(pa_cvolume_scale)                       \
    F(pa_cvolume_set)                         \
    F(pa_cvolume_valid)                       \
    F(pa_mainloop_dispatch)                   \
    F(pa_mainloop_free)                       \
    F(pa_mainloop_get_api)                    \
    F(pa_mainloop_iterate)                    \
    F(pa_mainloop_new)                        \
    F(pa_mainloop_poll)                       \
    F(pa_mainloop_prepare)                    \
    F(pa_mainloop_set_poll_func)              \
    F(pa_mainloop_wakeup)                     \
    F(pa_operation_cancel)                    \
    F(pa_operation_get_state)                 \
    F(pa_operation_unref)                     \
    F(pa_proplist_free)                       \
    F(pa_proplist_gets)                       \
    F(pa_proplist_new)                        \
    F(pa_proplist_sets)                       \
    F(pa_simple_free)                         \
    F(pa_simple_new)                          \
    F(pa_simple_read)                         \
    F(pa_stream_connect_record)               \
    F(pa_stream_disconnect)                   \
    F(pa_stream_drop)                         \
    F(pa_stream_new)                          \
    F(pa_stream_peek)                         \
    F(pa_stream_readable_size)                \
    F(pa_stream_set_monitor_stream)           \
    F(pa_stream_set_read_callback)            \
    F(pa_stream_unref)                        \
    F(pa_strerror)

namespace venno {
namespace {

struct Pulse {
#define VENNO_PULSE_SLOT(name) decltype(&::name) name;
    VENNO_PULSE_FUNCTIONS(VENNO_PULSE_SLOT)
#undef VENNO_PULSE_SLOT
};

// libpulse-simple brings libpulse itself: one library opened for both.
constexpr const char* kLibrary = "libpulse-simple.so.0";

// Null without the library (said once on stderr).
const Pulse* pulse() {
    static const Pulse* loaded = [] {
        const Pulse* table = library_functions<Pulse>(kLibrary, [](void* lib, Pulse& f) {
#define VENNO_PULSE_FIND(name) &&find_function(lib, #name, f.name)
            return true VENNO_PULSE_FUNCTIONS(VENNO_PULSE_FIND);
#undef VENNO_PULSE_FIND
        });
        if (table == nullptr) {
            const char* why = dlerror();
            std::fprintf(stderr, "venno-island: sin sonido, no se puede abrir %s: %s\n", kLibrary,
                         why ? why : "falta una función");
        }
        return table;
    }();
    return loaded;
}

// The library's function, or `fallback` without the library.
template <typename Slot, typename Fallback, typename... Args>
auto forward_or(Fallback fallback, Slot Pulse::*slot, Args... args) {
    const Pulse* p = pulse();
    return p ? (p->*slot)(args...) : fallback;
}

// The library's function, or nothing without it.
template <typename Slot, typename... Args>
void forward(Slot Pulse::*slot, Args... args) {
    if (const Pulse* p = pulse()) (p->*slot)(args...);
}

// The loop without the library. Its one descriptor is readable while a
// wake-up is pending, as the library's own wake-up pipe is.
struct IdleLoop {
    pa_mainloop_api api{};
    int wake = -1;  // an eventfd
    int timeout_ms = -1;
    pa_poll_func poll = nullptr;
    void* poll_data = nullptr;
};

IdleLoop* idle(pa_mainloop* m) { return reinterpret_cast<IdleLoop*>(m); }

pa_mainloop* idle_new() {
    auto* loop = new IdleLoop;
    loop->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (loop->wake >= 0) return reinterpret_cast<pa_mainloop*>(loop);
    delete loop;
    return nullptr;
}

void idle_free(pa_mainloop* m) {
    close(idle(m)->wake);
    delete idle(m);
}

// Microseconds, rounded up to whole milliseconds as the library waits.
int idle_prepare(pa_mainloop* m, int timeout) {
    idle(m)->timeout_ms = timeout < 0 ? -1 : static_cast<int>((static_cast<long long>(timeout) + 999) / 1000);
    return 0;
}

int idle_poll(pa_mainloop* m) {
    IdleLoop& loop = *idle(m);
    pollfd fd{loop.wake, POLLIN, 0};
    int ready = loop.poll ? loop.poll(&fd, 1, loop.timeout_ms, loop.poll_data) : ::poll(&fd, 1, loop.timeout_ms);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (fd.revents & POLLIN) {
        std::uint64_t pending = 0;
        (void)!read(loop.wake, &pending, sizeof pending);
    }
    return ready;
}

void idle_wakeup(pa_mainloop* m) {
    const std::uint64_t one = 1;
    (void)!write(idle(m)->wake, &one, sizeof one);
}

// The library's texts for the errors a program without it can meet.
const char* idle_strerror(int error) {
    switch (error) {
        case PA_OK: return "OK";
        case PA_ERR_CONNECTIONREFUSED: return "Connection refused";
        case PA_ERR_INTERNAL: return "Internal error";
        default: return "Unknown error code";
    }
}

}  // namespace
}  // namespace venno

using venno::forward;
using venno::forward_or;
using venno::Pulse;
using venno::pulse;

extern "C" {

// ---- the loop ---------------------------------------------------------------

pa_mainloop* pa_mainloop_new() { return pulse() ? pulse()->pa_mainloop_new() : venno::idle_new(); }

void pa_mainloop_free(pa_mainloop* m) { pulse() ? pulse()->pa_mainloop_free(m) : venno::idle_free(m); }

pa_mainloop_api* pa_mainloop_get_api(pa_mainloop* m) {
    return pulse() ? pulse()->pa_mainloop_get_api(m) : &venno::idle(m)->api;
}

void pa_mainloop_set_poll_func(pa_mainloop* m, pa_poll_func poll_func, void* userdata) {
    if (pulse()) return pulse()->pa_mainloop_set_poll_func(m, poll_func, userdata);
    venno::idle(m)->poll = poll_func;
    venno::idle(m)->poll_data = userdata;
}

int pa_mainloop_prepare(pa_mainloop* m, int timeout) {
    return pulse() ? pulse()->pa_mainloop_prepare(m, timeout) : venno::idle_prepare(m, timeout);
}

int pa_mainloop_poll(pa_mainloop* m) { return pulse() ? pulse()->pa_mainloop_poll(m) : venno::idle_poll(m); }

int pa_mainloop_dispatch(pa_mainloop* m) { return forward_or(0, &Pulse::pa_mainloop_dispatch, m); }

int pa_mainloop_iterate(pa_mainloop* m, int block, int* retval) {
    if (pulse()) return pulse()->pa_mainloop_iterate(m, block, retval);
    venno::idle_prepare(m, block ? -1 : 0);
    return venno::idle_poll(m) < 0 ? -1 : 0;
}

void pa_mainloop_wakeup(pa_mainloop* m) { pulse() ? pulse()->pa_mainloop_wakeup(m) : venno::idle_wakeup(m); }

// ---- texts, property lists, volumes -------------------------------------------

const char* pa_strerror(int error) { return pulse() ? pulse()->pa_strerror(error) : venno::idle_strerror(error); }

pa_proplist* pa_proplist_new() { return forward_or(nullptr, &Pulse::pa_proplist_new); }
void pa_proplist_free(pa_proplist* p) { forward(&Pulse::pa_proplist_free, p); }
int pa_proplist_sets(pa_proplist* p, const char* key, const char* value) {
    return forward_or(-PA_ERR_INVALID, &Pulse::pa_proplist_sets, p, key, value);
}
const char* pa_proplist_gets(const pa_proplist* p, const char* key) {
    return forward_or(nullptr, &Pulse::pa_proplist_gets, p, key);
}

pa_cvolume* pa_cvolume_init(pa_cvolume* a) { return forward_or(nullptr, &Pulse::pa_cvolume_init, a); }
pa_cvolume* pa_cvolume_set(pa_cvolume* a, unsigned channels, pa_volume_t v) {
    return forward_or(nullptr, &Pulse::pa_cvolume_set, a, channels, v);
}
pa_cvolume* pa_cvolume_scale(pa_cvolume* v, pa_volume_t max) {
    return forward_or(nullptr, &Pulse::pa_cvolume_scale, v, max);
}
pa_volume_t pa_cvolume_max(const pa_cvolume* a) { return forward_or(PA_VOLUME_MUTED, &Pulse::pa_cvolume_max, a); }
int pa_cvolume_valid(const pa_cvolume* v) { return forward_or(0, &Pulse::pa_cvolume_valid, v); }

// ---- the connection -----------------------------------------------------------

pa_context* pa_context_new_with_proplist(pa_mainloop_api* mainloop, const char* name, const pa_proplist* proplist) {
    return forward_or(nullptr, &Pulse::pa_context_new_with_proplist, mainloop, name, proplist);
}
int pa_context_connect(pa_context* c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api) {
    return forward_or(-PA_ERR_CONNECTIONREFUSED, &Pulse::pa_context_connect, c, server, flags, api);
}
void pa_context_disconnect(pa_context* c) { forward(&Pulse::pa_context_disconnect, c); }
void pa_context_unref(pa_context* c) { forward(&Pulse::pa_context_unref, c); }
int pa_context_errno(const pa_context* c) { return forward_or(PA_ERR_CONNECTIONREFUSED, &Pulse::pa_context_errno, c); }
pa_context_state_t pa_context_get_state(const pa_context* c) {
    return forward_or(PA_CONTEXT_FAILED, &Pulse::pa_context_get_state, c);
}

pa_operation* pa_context_get_server_info(pa_context* c, pa_server_info_cb_t cb, void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_get_server_info, c, cb, userdata);
}
pa_operation* pa_context_get_sink_info_by_index(pa_context* c, uint32_t idx, pa_sink_info_cb_t cb, void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_get_sink_info_by_index, c, idx, cb, userdata);
}
pa_operation* pa_context_get_sink_info_by_name(pa_context* c, const char* name, pa_sink_info_cb_t cb, void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_get_sink_info_by_name, c, name, cb, userdata);
}
pa_operation* pa_context_get_sink_info_list(pa_context* c, pa_sink_info_cb_t cb, void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_get_sink_info_list, c, cb, userdata);
}
pa_operation* pa_context_get_sink_input_info_list(pa_context* c, pa_sink_input_info_cb_t cb, void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_get_sink_input_info_list, c, cb, userdata);
}
pa_operation* pa_context_get_source_info_by_name(pa_context* c, const char* name, pa_source_info_cb_t cb,
                                                 void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_get_source_info_by_name, c, name, cb, userdata);
}
pa_operation* pa_context_get_source_info_list(pa_context* c, pa_source_info_cb_t cb, void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_get_source_info_list, c, cb, userdata);
}
pa_operation* pa_context_get_source_output_info_list(pa_context* c, pa_source_output_info_cb_t cb, void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_get_source_output_info_list, c, cb, userdata);
}
pa_operation* pa_context_set_default_sink(pa_context* c, const char* name, pa_context_success_cb_t cb, void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_set_default_sink, c, name, cb, userdata);
}
pa_operation* pa_context_set_default_source(pa_context* c, const char* name, pa_context_success_cb_t cb,
                                            void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_set_default_source, c, name, cb, userdata);
}
pa_operation* pa_context_set_sink_mute_by_name(pa_context* c, const char* name, int mute, pa_context_success_cb_t cb,
                                               void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_set_sink_mute_by_name, c, name, mute, cb, userdata);
}
pa_operation* pa_context_set_sink_volume_by_name(pa_context* c, const char* name, const pa_cvolume* volume,
                                                 pa_context_success_cb_t cb, void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_set_sink_volume_by_name, c, name, volume, cb, userdata);
}
pa_operation* pa_context_set_source_mute_by_name(pa_context* c, const char* name, int mute, pa_context_success_cb_t cb,
                                                 void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_set_source_mute_by_name, c, name, mute, cb, userdata);
}
pa_operation* pa_context_set_source_volume_by_name(pa_context* c, const char* name, const pa_cvolume* volume,
                                                   pa_context_success_cb_t cb, void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_set_source_volume_by_name, c, name, volume, cb, userdata);
}
void pa_context_set_subscribe_callback(pa_context* c, pa_context_subscribe_cb_t cb, void* userdata) {
    forward(&Pulse::pa_context_set_subscribe_callback, c, cb, userdata);
}
pa_operation* pa_context_subscribe(pa_context* c, pa_subscription_mask_t m, pa_context_success_cb_t cb,
                                   void* userdata) {
    return forward_or(nullptr, &Pulse::pa_context_subscribe, c, m, cb, userdata);
}

pa_operation_state_t pa_operation_get_state(const pa_operation* o) {
    return forward_or(PA_OPERATION_CANCELLED, &Pulse::pa_operation_get_state, o);
}
void pa_operation_cancel(pa_operation* o) { forward(&Pulse::pa_operation_cancel, o); }
void pa_operation_unref(pa_operation* o) { forward(&Pulse::pa_operation_unref, o); }

// ---- streams --------------------------------------------------------------------

pa_stream* pa_stream_new(pa_context* c, const char* name, const pa_sample_spec* ss, const pa_channel_map* map) {
    return forward_or(nullptr, &Pulse::pa_stream_new, c, name, ss, map);
}
int pa_stream_set_monitor_stream(pa_stream* s, uint32_t sink_input_idx) {
    return forward_or(-PA_ERR_BADSTATE, &Pulse::pa_stream_set_monitor_stream, s, sink_input_idx);
}
void pa_stream_set_read_callback(pa_stream* p, pa_stream_request_cb_t cb, void* userdata) {
    forward(&Pulse::pa_stream_set_read_callback, p, cb, userdata);
}
int pa_stream_connect_record(pa_stream* s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags) {
    return forward_or(-PA_ERR_BADSTATE, &Pulse::pa_stream_connect_record, s, dev, attr, flags);
}
size_t pa_stream_readable_size(const pa_stream* p) { return forward_or(size_t{0}, &Pulse::pa_stream_readable_size, p); }
int pa_stream_peek(pa_stream* p, const void** data, size_t* nbytes) {
    return forward_or(-PA_ERR_BADSTATE, &Pulse::pa_stream_peek, p, data, nbytes);
}
int pa_stream_drop(pa_stream* p) { return forward_or(-PA_ERR_BADSTATE, &Pulse::pa_stream_drop, p); }
int pa_stream_disconnect(pa_stream* s) { return forward_or(-PA_ERR_BADSTATE, &Pulse::pa_stream_disconnect, s); }
void pa_stream_unref(pa_stream* s) { forward(&Pulse::pa_stream_unref, s); }

// ---- the simple recording stream ----------------------------------------------

pa_simple* pa_simple_new(const char* server, const char* name, pa_stream_direction_t dir, const char* dev,
                         const char* stream_name, const pa_sample_spec* ss, const pa_channel_map* map,
                         const pa_buffer_attr* attr, int* error) {
    if (pulse()) return pulse()->pa_simple_new(server, name, dir, dev, stream_name, ss, map, attr, error);
    if (error) *error = PA_ERR_CONNECTIONREFUSED;
    return nullptr;
}
int pa_simple_read(pa_simple* s, void* data, size_t bytes, int* error) {
    if (pulse()) return pulse()->pa_simple_read(s, data, bytes, error);
    if (error) *error = PA_ERR_BADSTATE;
    return -1;
}
void pa_simple_free(pa_simple* s) { forward(&Pulse::pa_simple_free, s); }

}  // extern "C"
