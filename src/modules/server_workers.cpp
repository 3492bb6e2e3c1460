/*
 * Runs the thread pool the embedded HTTP servers hand their connections to, and a server wrapper
 * that tracks its bound socket. The listening thread queues jobs through enqueue, waiting while
 * the queue is full; workers take them in order under the one mutex and signal room as each job
 * leaves. Shutdown sets the stop flag, wakes both waits and joins the threads.
 */
#include "modules/server_workers.h"

#include <unistd.h>

#include <system_error>

#include "kernel/threads.h"

namespace venno {

Result<void> ServerWorkers::start() {
    try {
        for (std::size_t i = 0; i < limits_.workers; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error& e) {
        // Joins the threads that did start, so a failed start leaves none running.
        shutdown();
        return fail(e.what());
    }
    return {};
}

void ServerWorkers::enqueue(std::function<void()> fn) {
    if (on_listen_tick) on_listen_tick();
    std::unique_lock lock(mutex_);
    has_room_.wait(lock, [&] { return jobs_.size() < limits_.max_waiting || stopping_; });
    if (stopping_) return;
    jobs_.push_back(std::move(fn));
    has_work_.notify_one();
}

void ServerWorkers::on_idle() {
    if (on_listen_tick) on_listen_tick();
}

void ServerWorkers::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    has_work_.notify_all();
    has_room_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

void ServerWorkers::work() {
    if (!limits_.thread_name.empty()) set_os_thread_name(limits_.thread_name);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            has_work_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
            // When stopping, workers still finish every queued job; they leave only once the queue
            // is empty.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        has_room_.notify_one();
        job();
    }
}

BoundServer::BoundServer() {
    http_.set_socket_options([this](int socket) {
        if (options_) options_(socket);
        socket_ = socket;
    });
}

BoundServer::~BoundServer() {
    if (!listened_ && socket_ >= 0) ::close(socket_);
}

bool BoundServer::bind_to_port(const std::string& host, int port) {
    if (http_.bind_to_port(host, port)) return true;
    socket_ = -1;  // the library closed that one itself
    return false;
}

int BoundServer::bind_to_any_port(const std::string& host) {
    const int port = http_.bind_to_any_port(host);
    if (port <= 0) socket_ = -1;
    return port;
}

bool BoundServer::listen_after_bind() {
    // Set before listening, so the destructor leaves the socket to the library even after the loop
    // returns.
    listened_ = true;
    return http_.listen_after_bind();
}

}  // namespace venno
