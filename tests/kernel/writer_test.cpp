#include "kernel/writer.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "support/held_writer.h"

namespace venno {
namespace {

using testing::HeldWriter;

struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
};

WriteDone record(Log& log, std::string name) {
    return [&log, name](const Result<void>& r) { log.add(name + (r ? ":ok" : ":" + r.error())); };
}

TEST(OrderedWriter, CallsArrivingTogetherShareOneWriteAndItsAnswer) {
    Log log;
    {
        HeldWriter held;
        // Each call brings its own write; only the newest of a store's runs.
        queue_store_write(
            "a",
            [&] {
                log.add("write a1");
                return Result<void>{};
            },
            record(log, "call 1"));
        queue_store_write(
            "b",
            [&] {
                log.add("write b");
                return Result<void>{fail("disco lleno")};
            },
            record(log, "call 2"));
        queue_store_write(
            "a",
            [&] {
                log.add("write a2");
                return Result<void>{};
            },
            record(log, "call 3"));
        queue_in_order([&] { log.add("in order"); });
        queue_store_write(
            "b",
            [&] {
                log.add("write b2");
                return Result<void>{fail("disco lleno")};
            },
            record(log, "call 4"));
    }
    flush_writes();
    // The store keeps the place of its first call; a failed write answers its
    // error to every call it carried.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"write a2", "call 1:ok", "call 3:ok", "write b2",
                                                   "call 2:disco lleno", "call 4:disco lleno", "in order"}));
}

TEST(OrderedWriter, AWriteQueuedWhileItsStoreIsBeingWrittenWaitsForTheNextOne) {
    Log log;
    std::promise<void> in_write, finish_write;
    auto entered = in_write.get_future();
    queue_store_write(
        "a",
        [&] {
            in_write.set_value();
            finish_write.get_future().wait();
            log.add("first");
            return Result<void>{};
        },
        record(log, "call 1"));
    entered.wait();
    // The first write has read its state already: this change needs its own.
    queue_store_write(
        "a",
        [&] {
            log.add("second");
            return Result<void>{};
        },
        record(log, "call 2"));
    finish_write.set_value();
    flush_writes();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"first", "call 1:ok", "second", "call 2:ok"}));
}

TEST(OrderedWriter, WorkQueuedFromTheWriterRunsInPlace) {
    std::promise<std::vector<std::string>> out;
    queue_in_order([&] {
        std::vector<std::string> seen;
        queue_store_write(
            "a",
            [&] {
                seen.push_back("write");
                return Result<void>{};
            },
            [&](const Result<void>&) { seen.push_back("done"); });
        queue_in_order([&] { seen.push_back("nested"); });
        flush_writes();  // must not wait on itself
        out.set_value(seen);
    });
    EXPECT_EQ(out.get_future().get(), (std::vector<std::string>{"write", "done", "nested"}));
}

}  // namespace
}  // namespace venno
