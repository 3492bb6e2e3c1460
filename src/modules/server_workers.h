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

}  // namespace venno
