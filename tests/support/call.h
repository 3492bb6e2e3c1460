#pragma once
// Calls commands the way the bridge does and waits for the one answer.
#include <chrono>
#include <future>
#include <span>
#include <string>

#include "kernel/command.h"

namespace venno::testing {

struct Answer {
    bool ok = false;
    json value;         // parsed reply when ok
    std::string error;  // error text otherwise
    int answers = 0;    // how many times the call was answered
};

// The limit is generous: a loaded machine may take many seconds over a big
// archive or a slow disk, and a command that never answers still fails.
Answer call_command(std::span<const CommandEntry> table, const std::string& name, json args = json::object(),
                    std::chrono::milliseconds limit = std::chrono::seconds(120));
Answer call_command(const std::string& name, json args = json::object(),
                    std::chrono::milliseconds limit = std::chrono::seconds(120));

// Dispatches the call and returns at once (the dispatcher's own return), the
// answer arriving in the future whenever the command gives it.
std::future<Answer> start_command(std::span<const CommandEntry> table, const std::string& name,
                                  json args = json::object());
std::future<Answer> start_command(const std::string& name, json args = json::object());

// Whether the answer has come, without waiting.
inline bool answered(const std::future<Answer>& answer) {
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace venno::testing
