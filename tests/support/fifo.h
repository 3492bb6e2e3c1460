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

}  // namespace venno::testing
