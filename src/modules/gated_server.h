#pragma once
// An embedded HTTP server behind the connection gate: the gate accepts,
// counts and waits for each request's head; the library parses, routes and
// answers a request only once a worker has it, so its handlers never wait
// on a client that has not finished asking.
#include <httplib.h>

#include <functional>
#include <string>

#include "kernel/connection_gate.h"
#include "kernel/result.h"

namespace venno {

class GatedServer : public httplib::Server {
public:
    explicit GatedServer(GateLimits limits);

    // A listening socket on host:port (0: any); answers the port.
    Result<int> bind(const std::string& host, int port, bool reuse_address) {
        return gate_.bind(host, port, reuse_address);
    }
    Result<void> start() { return gate_.start(); }

    // Serves on the calling thread until keep_going answers false; then the
    // port closes, a download in progress stops, and the requests still
    // running are waited for.
    void run(const std::function<bool()>& keep_going);
    // Ends `run` from another thread without waiting for its next look at
    // keep_going (also when asked before it started).
    void stop() { gate_.stop(); }
    // Ends the requests under way (see ConnectionGate::cut_requests).
    void cut_requests() { gate_.cut_requests(); }

private:
    GateNext serve(GateConnection& connection);

    ConnectionGate gate_;
};

}  // namespace venno
