#include "modules/server_workers.h"

#include <system_error>

#include "kernel/threads.h"

namespace venno {

Result<void> ServerWorkers::start() {
    try {
        for (std::size_t i = 0; i < limits_.workers; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error& e) {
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
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        has_room_.notify_one();
        job();
    }
}

}  // namespace venno
