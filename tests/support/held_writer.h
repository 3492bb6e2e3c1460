#pragma once
// Holds the ordered writer thread inside a piece of work until released, so
// that calls queued meanwhile are known to be waiting together, and their
// answers known not to have come yet.
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "kernel/writer.h"

namespace venno::testing {

class HeldWriter {
public:
    HeldWriter() {
        auto entered = std::make_shared<std::promise<void>>();
        auto started = entered->get_future();
        EXPECT_TRUE(queue_in_order([entered, gate = gate_.get_future().share()] {
            entered->set_value();
            gate.wait();
        }));
        started.wait();
    }
    ~HeldWriter() { release(); }
    HeldWriter(const HeldWriter&) = delete;
    HeldWriter& operator=(const HeldWriter&) = delete;

    void release() {
        if (released_) return;
        released_ = true;
        gate_.set_value();
    }

private:
    std::promise<void> gate_;
    bool released_ = false;
};

}  // namespace venno::testing
