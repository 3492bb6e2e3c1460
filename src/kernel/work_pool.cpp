/*
 * Detached workers share one mutex-guarded queue. submit wakes an idle worker or starts a new one
 * up to max_threads_. A worker leaves once the pool is closed with an empty queue, or after idle_
 * with no work. quiet_ is signalled after each piece and each exit so the waiters recheck.
 */
#include "kernel/work_pool.h"

#include <system_error>
#include <thread>

namespace venno {

WorkPool::~WorkPool() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    work_.notify_all();
    // Queued work still runs; the workers leave once the queue is empty.
    quiet_.wait(lock, [this] { return threads_ == 0; });
}

bool WorkPool::submit(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(fn));
    // Idle workers already cover everything queued, so waking one is enough.
    if (idle_threads_ >= queue_.size()) {
        work_.notify_one();
        return true;
    }
    if (threads_ >= max_threads_) return true;  // queued behind busy threads
    try {
        std::thread([this] { work(); }).detach();
        ++threads_;
    } catch (const std::system_error&) {
        // A failed start with a worker alive leaves the job for that worker. With none alive the
        // job would never run, so it is taken back and refused.
        if (threads_ == 0) {
            queue_.pop_back();
            return false;
        }
    }
    return true;
}

bool WorkPool::close_and_drain(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    closed_ = true;
    work_.notify_all();
    // quiet() means an empty queue with every live worker waiting, so nothing is running.
    return quiet_.wait_until(lock, deadline, [this] { return quiet(); });
}

void WorkPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (queue_.empty()) {
            if (closed_) {
                --threads_;
                quiet_.notify_all();
                return;
            }
            ++idle_threads_;
            bool woke = work_.wait_for(lock, idle_, [this] { return !queue_.empty() || closed_; });
            --idle_threads_;
            // The idle time passed with no work and the pool still open.
            if (!woke) {
                --threads_;
                quiet_.notify_all();
                return;
            }
        }
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        fn();
        fn = nullptr;  // release captures outside the lock
        lock.lock();
        quiet_.notify_all();
    }
}

}  // namespace venno
