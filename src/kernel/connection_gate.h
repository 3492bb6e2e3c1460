#pragma once
// The front door of the program's small TCP servers. One thread accepts and
// watches every connection that has not yet sent a whole request head; only
// a connection whose head ("\r\n\r\n") arrived within the deadline reaches one
// of a fixed pool of workers. So clients that trickle a head, or say nothing,
// cost a descriptor and a few bytes each, never a worker; connections waiting
// per address and open in all are capped, and a connection kept alive goes
// back to the door to wait for its next request.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/result.h"

struct sockaddr_storage;

namespace venno {

// A socket address as numeric text (an IPv4 address mapped into IPv6 as
// plain IPv4), and its port.
std::string socket_address_text(const sockaddr_storage& address, int& port);

struct GateLimits {
    std::size_t workers = 4;
    std::string thread_name;  // the OS name of every worker
    // A new connection must deliver its whole head within this; a connection
    // back from a worker must deliver its next one within `idle_deadline`.
    std::chrono::milliseconds head_deadline{5000};
    std::chrono::milliseconds idle_deadline{5000};
    std::size_t max_head_bytes = 16 * 1024;
    // A request cut short (by `max_head_bytes`, the deadline or the client
    // closing its side) is served with what arrived when set, so the handler
    // answers it; else the connection is dropped unanswered.
    bool serve_partial = false;
    // After the head: whether the bytes gathered are enough to serve (the
    // whole request, for a handler that reads nothing itself). Unset: the head.
    std::function<bool(std::string_view bytes)> complete = nullptr;
    // Connections one address may have waiting for a head; one more is
    // closed at once. Those being served are bounded by the workers.
    std::size_t per_address = 16;
    // Connections open in all; beyond it the one waiting longest for its head
    // makes room.
    std::size_t max_connections = 512;
    // How often `keep_going` is asked while nothing happens.
    std::chrono::milliseconds tick{500};
};

// A client connection while a worker has it.
struct GateConnection {
    int fd = -1;
    std::string address;  // the peer's numeric address
    // Read from the socket and not consumed yet: the head at least. A handler
    // leaves here what it read beyond its request.
    std::string buffered;
    std::size_t served = 0;  // requests answered on it before this one
};

// What becomes of a connection once a worker has answered on it.
enum class GateNext {
    close,
    next_request,  // back to the gate to wait for its next head
    // Answered and shut for writing: the gate discards what the client still
    // sends until it closes, or the head deadline passes, so the answer is not
    // lost to a reset and no worker waits for it.
    drain,
};

class ConnectionGate {
public:
    // Serves one request. Runs on a worker.
    using Serve = std::function<GateNext(GateConnection&)>;

    ConnectionGate(GateLimits limits, Serve serve);
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    // A listening socket on host:port (port 0: any free one), with address
    // reuse when asked; answers the port bound.
    Result<int> bind(const std::string& host, int port, bool reuse_address);
    // Takes a listening socket made elsewhere.
    void adopt(int listener);
    int listener() const { return listener_; }

    // Starts the workers; fails with the system's text when one cannot start.
    Result<void> start();

    // Serves on the calling thread until `keep_going` answers false (asked at
    // least every tick) or stop() is called; then closes the listening socket
    // and every connection still waiting for its head.
    void run(const std::function<bool()>& keep_going);
    void stop();

    // Waits for the workers to finish what they serve, then ends them.
    void shutdown();

    // Shuts the sockets of the requests being served, and of any a worker
    // takes from now on, both ways: a handler waiting on its client returns
    // at once, so `shutdown` need not wait for a slow or silent one.
    void cut_requests();

private:
    struct Waiting;
    void work();
    void release(int fd);
    void hand_over(GateConnection connection);
    // A worker is done with a connection: closed, or back to the door.
    void finish(GateConnection connection, GateNext next);

    GateLimits limits_;
    Serve serve_;
    int listener_ = -1;
    int wake_ = -1;  // eventfd: a connection came back, or stop

    std::mutex mutex_;
    std::condition_variable has_work_;
    std::deque<GateConnection> ready_;
    std::vector<std::pair<GateConnection, bool>> returned_;  // with whether to drain
    std::size_t open_ = 0;
    bool running_ = false;  // the door is open: connections may come back
    bool stop_requested_ = false;
    bool stopping_ = false;  // the workers end
    bool cut_ = false;
    std::vector<int> serving_;  // the sockets the workers have
    std::vector<std::thread> threads_;
};

}  // namespace venno
