#include "kernel/writer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "kernel/threads.h"

namespace venno {
namespace {

constexpr std::string_view kWriterThread = "venno-writer";

struct Work {
    std::uint64_t seq = 0;
    std::optional<std::string> store;  // set for a whole-store write, which later calls may join
    WriteFn write;
    std::vector<WriteDone> done;
    std::function<void()> in_order;
};

// The queue and the writer thread's progress. Not a Guarded: the thread and
// flush_writes wait on the condition with the same lock.
struct Writer {
    std::mutex mutex;
    std::condition_variable wake;      // work was queued
    std::condition_variable finished;  // a piece of work ended
    std::deque<Work> queue;
    std::uint64_t next_seq = 1;
    std::uint64_t done_seq = 0;  // every piece up to here has ended
    bool running = false;
};

// Never destroyed: the thread may outlive static destruction.
Writer& writer() {
    static auto* w = new Writer;
    return *w;
}

thread_local bool t_on_writer = false;

void run(Work& work) {
    if (work.in_order) {
        work.in_order();
        return;
    }
    Result<void> result = work.write();
    for (const auto& done : work.done) done(result);
}

void writer_main() {
    t_on_writer = true;
    auto& w = writer();
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&] { return !w.queue.empty(); });
        Work work = std::move(w.queue.front());
        w.queue.pop_front();
        lock.unlock();
        const std::uint64_t seq = work.seq;
        run(work);
        work = Work{};  // release captures outside the lock
        lock.lock();
        w.done_seq = seq;
        w.finished.notify_all();
    }
}

// Called with the lock held. False when the thread cannot start; the next
// call tries again.
bool ensure_running(Writer& w) {
    if (w.running) return true;
    w.running = spawn_named_thread(std::string(kWriterThread), writer_main).has_value();
    return w.running;
}

}  // namespace

void queue_store_write(std::string store, WriteFn write, WriteDone done) {
    if (t_on_writer) {
        // From work already on the writer (a listener run in place): the
        // queue is behind us, so write now rather than wait on ourselves.
        done(write());
        return;
    }
    auto& w = writer();
    {
        std::lock_guard lock(w.mutex);
        if (ensure_running(w)) {
            for (auto& queued : w.queue) {
                if (queued.store == store) {
                    queued.write = std::move(write);
                    queued.done.push_back(std::move(done));
                    return;
                }
            }
            Work work;
            work.seq = w.next_seq++;
            work.store = std::move(store);
            work.write = std::move(write);
            work.done.push_back(std::move(done));
            w.queue.push_back(std::move(work));
            w.wake.notify_one();
            return;
        }
    }
    done(fail(std::string(kWriterUnavailable)));
}

bool queue_in_order(std::function<void()> fn) {
    if (t_on_writer) {
        fn();
        return true;
    }
    auto& w = writer();
    std::lock_guard lock(w.mutex);
    if (!ensure_running(w)) return false;
    Work work;
    work.seq = w.next_seq++;
    work.in_order = std::move(fn);
    w.queue.push_back(std::move(work));
    w.wake.notify_one();
    return true;
}

void flush_writes() {
    if (t_on_writer) return;
    auto& w = writer();
    std::unique_lock lock(w.mutex);
    if (!w.running) return;
    const std::uint64_t last = w.next_seq - 1;
    w.finished.wait(lock, [&] { return w.done_seq >= last; });
}

}  // namespace venno
