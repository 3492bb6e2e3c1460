#pragma once
// Whether a PulseAudio server (or PipeWire speaking its protocol) could
// answer, judged from the places the client library would try, without
// building a connection: a connection attempt reads the client configuration
// and maps a shared-memory pool before it finds that nothing listens, which a
// watcher retrying every few seconds pays again and again.
#include <pulse/context.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/watch.h"

namespace venno {

// Where the client library looks for its server.
struct PulsePlaces {
    std::optional<std::string> server;           // $PULSE_SERVER
    std::optional<std::string> runtime_path;     // $PULSE_RUNTIME_PATH
    std::optional<std::string> xdg_runtime_dir;  // $XDG_RUNTIME_DIR
    // The client configuration files, the first that exists counts (with its
    // ".d" folder of "*.conf" files).
    std::vector<std::string> configs;
    std::vector<std::string> system_sockets;  // the system-wide instance
};

// The places of this process's environment.
PulsePlaces pulse_places();

// What a look at the places finds. No server may answer only when every
// server the library would try is a local socket that is not there;
// anything else (a network server, a configured one, a layout not foreseen
// here) counts as possibly there. Then `looked` holds every path whose
// coming, change or going could alter the answer: the sockets looked for,
// the configuration files read or that would be read first, the main one's
// ".d" folder. A watcher waits on those instead of looking again and again.
struct PulseOutlook {
    bool may_answer = true;
    std::vector<std::string> looked;  // empty while a server may answer
};
PulseOutlook pulse_outlook(const PulsePlaces& places);

bool pulse_server_may_answer(const PulsePlaces& places);
inline bool pulse_server_may_answer() { return pulse_server_may_answer(pulse_places()); }

// Starts a client connection when a server may answer: never starting one on
// our behalf, without a shared-memory pool. The caller runs its loop until the
// context is ready or failed, and unrefs it. Null, with a PA_ERR_ code in
// `error`, when no server can be there or the library refused at once.
pa_context* pulse_connect(pa_mainloop_api* api, const char* client_name, int& error);
// After a connection failed: while no server may answer, waits for a change
// where one would appear (no look on a timer); otherwise (a server that may
// answer but did not, one that cannot be watched for) for `retry`. False
// when the control asks to stop.
bool wait_for_pulse_server(WatchControl& control, std::chrono::milliseconds retry);

// The same, for a caller that has just looked and found that one may answer.
pa_context* pulse_connect_now(pa_mainloop_api* api, const char* client_name, int& error);

}  // namespace venno
