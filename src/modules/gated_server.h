#pragma once
// An embedded HTTP server behind the connection gate: the gate accepts,
// counts and waits for each request's head; the library parses, routes and
// answers a request only once a worker has it, so its handlers never wait
// on a client that has not finished asking. A request its owner marks as
// quick (answered from the head alone, without waiting on anything) is
// answered by the gate's own loop instead, its reply sent as the client
// reads it. A body, and an answer, must keep a minimum pace when one is
// set; a connection that closes after its answer goes back to the gate to
// drain what the client still sends, so the answer is not lost to a reset.
#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>

#include "kernel/connection_gate.h"
#include "kernel/result.h"

namespace venno {

class GatedServer : public httplib::Server {
public:
    // Whether a request, by its head, is answered at once and in full by
    // its handler: no body to read, nothing streamed.
    using Quick = std::function<bool(std::string_view head)>;

    explicit GatedServer(GateLimits limits, Quick quick = nullptr);

    // A listening socket on host:port (0: any); answers the port.
    Result<int> bind(const std::string& host, int port, bool reuse_address) {
        return gate_.bind(host, port, reuse_address);
    }
    Result<void> start() { return gate_.start(); }
    // The pace each request must keep once a worker has it (before start).
    void set_minimum_rate(MinimumRate rate) { pace_ = rate; }

    // Serves on the calling thread until stop(); then the port closes, the
    // connections waiting at the gate close, a download in progress stops,
    // and the requests still running end as soon as they would wait on their
    // client (an answer already made still goes out); they are waited for.
    void run();
    // Ends `run` from another thread (also when asked before it started).
    void stop() { gate_.stop(); }
    // Ends the requests under way (see ConnectionGate::cut_requests).
    void cut_requests() { gate_.cut_requests(); }

private:
    GateNext serve(GateConnection& connection);
    bool answer(GateConnection& connection, std::string& reply, GateNext& next);

    Quick quick_;
    MinimumRate pace_{};
    ConnectionGate gate_;
};

}  // namespace venno
