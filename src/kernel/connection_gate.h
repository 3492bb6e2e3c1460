#pragma once
// The front door of the program's small TCP servers. One thread accepts and
// watches every connection that has not yet sent a whole request head; only
// a connection whose head ("\r\n\r\n") arrived within the deadline reaches one
// of a fixed pool of workers. So clients that trickle a head, or say nothing,
// cost a descriptor and a few bytes each, never a worker; connections waiting
// per address and open in all are capped, and a connection kept alive goes
// back to the door to wait for its next request. A request that can be
// answered from its head alone, without waiting on anything, may be answered
// by the door itself: no hand-over to a worker and back, and its reply is sent
// as the client takes it, so a client that does not read holds no thread. The
// door may be several threads, each watching its own share of the
// connections, with the limits kept across all of them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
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
    // Threads at the door, each accepting and answering on its own.
    std::size_t loops = 1;
    // The system hands a connection over only once its first bytes came (or
    // about a second passed without any): a client that has connected but
    // not written yet, as a busy one often is, is not counted among those
    // its address has waiting, and a silent one holds no descriptor until
    // then; afterwards the limits above apply as to any other.
    bool accept_on_data = false;
    // A reply written by the door must go out with no pause longer than this
    // between two sends, or the connection is dropped.
    std::chrono::milliseconds reply_idle{30000};
    // A connection left to drain (GateNext::drain) is closed once its client
    // closes, this long after its answer (unset: the head deadline), or once
    // this many bytes were discarded, whichever comes first.
    std::optional<std::chrono::milliseconds> drain_deadline{};
    std::uint64_t drain_bytes = 64ULL << 20;
};

// The pace a request must keep once a worker has it, so a client that
// trickles its body (or takes its answer a byte at a time) cannot hold the
// worker: after `grace`, what has moved either way must average at least
// `bytes_per_second` over the time the worker has spent waiting on the
// client since it took it. A zero rate sets no pace.
struct MinimumRate {
    std::chrono::milliseconds grace{0};
    std::uint64_t bytes_per_second = 0;
};

// A client connection while a worker has it.
struct GateConnection {
    int fd = -1;
    std::string address;  // the peer's numeric address
    int port = 0;         // and its port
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
    // sends until it closes or the drain's bounds are reached, so the answer
    // is not lost to a reset (an upload refused before its body was read)
    // and no worker waits for it.
    drain,
};

class ConnectionGate {
public:
    // Serves one request. Runs on a worker.
    using Serve = std::function<GateNext(GateConnection&)>;
    // Answers a request at the door when it can be answered at once, from the
    // bytes buffered alone (never the socket): puts the whole reply into
    // `reply`, sets what becomes of the connection once it has gone, and
    // answers true. False, with the connection untouched: a worker serves it.
    using Answer = std::function<bool(GateConnection&, std::string& reply, GateNext& next)>;

    ConnectionGate(GateLimits limits, Serve serve, Answer answer = nullptr);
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

    // Serves on the calling thread until stop() is called (also before it
    // started); then closes the listening socket and every connection still
    // waiting for its head. An idle gate does not wake at all.
    void run();
    void stop();

    // Waits for the workers to finish what they serve, then ends them.
    void shutdown();

    // Shuts the sockets of the requests being served, and of any a worker
    // takes from now on, both ways: a handler waiting on its client returns
    // at once, so `shutdown` need not wait for a slow or silent one.
    void cut_requests();
    // The same for reading only: a handler waiting for a body returns at
    // once, while an answer it has made can still go out. From then on
    // `ending()` tells a worker's stream to wait on its client no more.
    void end_requests();
    bool ending() const { return ending_.load(); }

private:
    struct Waiting;
    class Loop;
    // What an accepted connection may do, decided with the limits of every loop.
    struct Admission {
        bool admit = false;
        int evict = -1;  // a connection of the asking loop to drop first
    };
    Admission admit_one(std::size_t loop);
    // A connection starts or stops waiting for its head; answers its number
    // in waiting order and how many its address has waiting with it.
    std::uint64_t hold(int fd, std::size_t loop, const std::string& address, std::size_t& from_address);
    // False when it was no longer held: another loop made room with it.
    bool unhold(std::uint64_t id, const std::string& address);
    void work();
    void release(int fd);
    void hand_over(GateConnection connection);
    // A worker is done with a connection: closed, or back to the door.
    void finish(GateConnection connection, GateNext next);

    GateLimits limits_;
    Serve serve_;
    Answer answer_;
    int listener_ = -1;
    int wake_ = -1;  // eventfd of the first loop: a connection came back, or stop

    std::mutex mutex_;
    std::condition_variable has_work_;
    std::deque<GateConnection> ready_;
    std::vector<std::pair<GateConnection, bool>> returned_;  // with whether to drain
    std::size_t open_ = 0;
    bool running_ = false;  // the door is open: connections may come back
    bool stop_requested_ = false;
    bool stopping_ = false;  // the workers end
    bool cut_ = false;
    std::atomic<bool> ending_{false};
    std::vector<int> serving_;  // the sockets the workers have
    // Connections waiting for a head in every loop, oldest first, and their
    // count by address.
    struct Held {
        int fd;
        std::size_t loop;
        std::string address;
    };
    std::map<std::uint64_t, Held> held_;
    std::map<std::string, std::size_t> held_from_;
    std::uint64_t next_held_ = 1;
    std::vector<int> wakes_;  // of the other loops while they run
    bool loops_end_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace venno
