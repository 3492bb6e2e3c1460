#pragma once
// Stopping a watcher loop from another thread, and running one in the
// background: its owner stops and joins it when it is destroyed.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "kernel/threads.h"

namespace venno {

class WatchControl {
public:
    bool stopping() const {
        std::lock_guard lock(mutex_);
        return stop_;
    }
    // Asks the loop to end: sets the flag, then wakes whatever it waits in.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            if (waker_) waker_();
        }
        cv_.notify_all();
    }
    // How to interrupt the loop's current wait (empty: nothing to interrupt).
    // stop calls it with the lock held, so a loop that clears it before
    // destroying its target never has that target used after.
    void set_waker(std::function<void()> waker) {
        std::lock_guard lock(mutex_);
        waker_ = std::move(waker);
    }
    // Waits, ending early when stop is asked; false when stopping.
    bool sleep_for(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return !cv_.wait_for(lock, wait, [&] { return stop_; });
    }
    // The loop has set itself up (its connection, its subscription).
    void mark_ready() {
        {
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        cv_.notify_all();
    }
    bool wait_ready(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return ready_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    bool ready_ = false;
    std::function<void()> waker_;
};

// A watcher loop on a thread of its own, stopped and joined on destruction.
// A name, when given, is the thread's name for the program and the OS.
// Throws std::system_error when no thread can start.
class BackgroundWatch {
public:
    explicit BackgroundWatch(std::function<void(WatchControl&)> loop, std::string name = {})
        : thread_([this, loop = std::move(loop), name = std::move(name)]() mutable {
              if (!name.empty()) name_current_thread(std::move(name));
              loop(control_);
          }) {}
    ~BackgroundWatch() {
        control_.stop();
        thread_.join();
    }
    BackgroundWatch(const BackgroundWatch&) = delete;
    BackgroundWatch& operator=(const BackgroundWatch&) = delete;
    bool wait_ready(std::chrono::milliseconds limit = std::chrono::seconds(20)) { return control_.wait_ready(limit); }

private:
    WatchControl control_;
    std::thread thread_;
};

// The watchers a service runs: started one by one, stopped and joined
// together, newest first, when the group goes.
class WatchGroup {
public:
    WatchGroup() = default;
    ~WatchGroup() {
        while (!watches_.empty()) watches_.pop_back();
    }
    WatchGroup(const WatchGroup&) = delete;
    WatchGroup& operator=(const WatchGroup&) = delete;

    // Fails with the system's text when no thread can start.
    Result<void> start(std::function<void(WatchControl&)> loop, std::string_view name) {
        try {
            watches_.push_back(std::make_unique<BackgroundWatch>(std::move(loop), std::string(name)));
            return {};
        } catch (const std::system_error& e) {
            return fail(e.what());
        }
    }

private:
    std::vector<std::unique_ptr<BackgroundWatch>> watches_;
};

}  // namespace venno
