#pragma once
// Reading what a child writes into a named pipe, without hanging the test
// when the child never comes: opening a pipe's read end waits for a writer.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace venno::testing {

// Everything written until the writers close it; nullopt when no writer
// opened it within `limit` (the waiting reader is then released).
inline std::optional<std::string> read_fifo(const std::filesystem::path& fifo,
                                            std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto received = std::async(std::launch::async, [fifo] { return read_file(fifo); });
    if (received.wait_for(limit) == std::future_status::ready) return received.get();
    const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) ::close(unblock);
    received.wait();
    return std::nullopt;
}

// fn's answer, or nullopt when it has not come within `limit`. A call stuck
// opening one of the named pipes is then released (each pipe is opened for
// writing and closed again until fn returns), so a regression fails the test
// instead of hanging the suite.
template <class F>
auto finishes_within(F fn, std::vector<std::filesystem::path> fifos,
                     std::chrono::seconds limit = std::chrono::seconds(60)) -> std::optional<decltype(fn())> {
    auto done = std::async(std::launch::async, std::move(fn));
    if (done.wait_for(limit) == std::future_status::ready) return done.get();
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        for (const auto& fifo : fifos) {
            const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (unblock >= 0) ::close(unblock);
        }
    done.get();
    return std::nullopt;
}

}  // namespace venno::testing
