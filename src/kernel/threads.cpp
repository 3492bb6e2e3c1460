#include "kernel/threads.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>

#include "kernel/guarded.h"
#include "kernel/unicode.h"

namespace venno {
namespace {

thread_local std::string t_thread_name;

// A pool that starts threads on demand up to a cap and lets idle ones end
// after a while, so a burst of slow calls does not queue behind each other
// and a quiet program holds no idle threads.
class ElasticPool {
public:
    ElasticPool(std::size_t max_threads, std::chrono::seconds idle) : max_threads_(max_threads), idle_(idle) {}

    bool submit(std::function<void()> fn) {
        std::unique_lock lock(mutex_);
        queue_.push_back(std::move(fn));
        if (idle_threads_ >= queue_.size()) {
            cv_.notify_one();
            return true;
        }
        if (threads_ >= max_threads_) return true;  // queued behind busy threads
        try {
            std::thread([this] { work(); }).detach();
            ++threads_;
        } catch (const std::system_error&) {
            if (threads_ == 0) {
                queue_.pop_back();
                return false;
            }
        }
        return true;
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            while (queue_.empty()) {
                ++idle_threads_;
                bool woke = cv_.wait_for(lock, idle_, [this] { return !queue_.empty(); });
                --idle_threads_;
                if (!woke) {
                    --threads_;
                    return;
                }
            }
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            fn();
            fn = nullptr;  // release captures outside the lock
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_threads_ = 0;
    const std::size_t max_threads_;
    const std::chrono::seconds idle_;
};

// Pools are never destroyed: detached workers may outlive static destruction.
ElasticPool& task_pool() {
    static auto* pool = new ElasticPool(64, std::chrono::seconds(30));
    return *pool;
}

ElasticPool& blocking_pool() {
    static auto* pool = new ElasticPool(256, std::chrono::seconds(10));
    return *pool;
}

using MainRunner = std::function<void(std::function<void()>)>;

Guarded<MainRunner>& main_runner() {
    static auto* r = new Guarded<MainRunner>;
    return *r;
}

}  // namespace

void fatal(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

std::string os_thread_name(std::string_view name) { return std::string(utf8_prefix_bytes(name, 15)); }

Result<void> spawn_named_thread(std::string name, std::function<void()> body) {
    try {
        std::thread t([name, body = std::move(body)]() mutable {
            name_current_thread(std::move(name));
            body();
        });
        t.detach();
        return {};
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
}

void name_current_thread(std::string name) {
    set_os_thread_name(os_thread_name(name));
    t_thread_name = std::move(name);
}

std::string_view current_thread_name() { return t_thread_name; }

bool spawn_task(std::function<void()> fn) { return task_pool().submit(std::move(fn)); }

bool spawn_blocking(std::function<void()> fn) { return blocking_pool().submit(std::move(fn)); }

void run_on_main(std::function<void()> fn) {
    MainRunner runner = main_runner().snapshot();
    if (runner)
        runner(std::move(fn));
    else
        fn();
}

void install_main_runner(std::function<void(std::function<void()>)> runner) { main_runner().set(std::move(runner)); }

}  // namespace venno
