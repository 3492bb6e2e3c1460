#pragma once
// The worker pool behind the program's embedded HTTP servers: a fixed number
// of threads started up front, so a thread that cannot start refuses to start
// the server instead of failing later inside it, and a bounded queue of
// accepted connections beyond which the listening thread waits (accepting
// pauses; further clients wait in the kernel's backlog).
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/result.h"

namespace venno {

struct ServerLimits {
    std::size_t workers = 4;
    std::size_t max_waiting = 32;
    std::string thread_name;  // the OS name of every worker
};

class ServerWorkers : public httplib::TaskQueue {
public:
    explicit ServerWorkers(ServerLimits limits) : limits_(std::move(limits)) {}
    ~ServerWorkers() override { shutdown(); }

    Result<void> start();

    // Runs on the listening thread before each accepted connection is queued
    // and whenever a wait for one ends empty (the server's idle interval).
    std::function<void()> on_listen_tick;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;
    void on_idle() override;

private:
    void work();

    ServerLimits limits_;
    std::mutex mutex_;
    std::condition_variable has_work_, has_room_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// An embedded server and the socket it bound. The library closes a bound
// socket only when a running loop stops, so one whose server never listened
// (stopped first, or its thread could not start) is closed here, letting its
// port go.
class BoundServer {
public:
    BoundServer();
    ~BoundServer();
    BoundServer(const BoundServer&) = delete;
    BoundServer& operator=(const BoundServer&) = delete;

    httplib::Server& http() { return http_; }
    // Applied to each socket before it binds (address reuse and the like).
    void set_socket_options(std::function<void(int socket)> options) { options_ = std::move(options); }
    bool bind_to_port(const std::string& host, int port);
    // The port bound, or 0 or less when none could be.
    int bind_to_any_port(const std::string& host);
    // Serves until stopped; from here on the library owns the socket.
    bool listen_after_bind();

private:
    httplib::Server http_;
    std::function<void(int)> options_;
    int socket_ = -1;
    bool listened_ = false;
};

}  // namespace venno
