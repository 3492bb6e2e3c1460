#pragma once
// A pool that starts threads on demand up to a cap and lets idle ones end
// after a while, so a burst of slow calls does not queue behind each other
// and a quiet program holds no idle threads. Closing it refuses new work and
// waits (bounded) for what is queued or running; destroying it waits for its
// threads to leave.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace venno {

class WorkPool {
public:
    WorkPool(std::size_t max_threads, std::chrono::seconds idle) : max_threads_(max_threads), idle_(idle) {}
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // False when no thread could take fn, or the pool is closed.
    bool submit(std::function<void()> fn);

    // Takes no more work, then waits until what was queued or running has
    // ended; false when `deadline` came first.
    bool close_and_drain(std::chrono::steady_clock::time_point deadline);

private:
    void work();
    bool quiet() const { return queue_.empty() && idle_threads_ == threads_; }

    std::mutex mutex_;
    std::condition_variable work_;   // work queued, or the pool closed
    std::condition_variable quiet_;  // a worker finished its piece or left
    std::deque<std::function<void()>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_threads_ = 0;
    bool closed_ = false;
    const std::size_t max_threads_;
    const std::chrono::seconds idle_;
};

}  // namespace venno
