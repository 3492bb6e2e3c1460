#pragma once
// Only one island runs per user session: the first launch holds a lock and
// listens on a Unix socket in $XDG_RUNTIME_DIR; a later launch hands its
// arguments and working folder over to it and ends without a window.
#include <functional>
#include <string>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct Handover {
    std::vector<std::string> args;
    std::string cwd;
};

using HandoverFn = std::function<void(Handover)>;

// True when this process is the one instance: `on_handover` then runs on the
// main loop for every later launch. False when another instance took the
// hand-over: the caller ends.
bool acquire_single_instance(const std::vector<std::string>& args, HandoverFn on_handover);

// The hand-over message: one line of JSON, bounded in size.
std::string encode_handover(const Handover& handover);
Result<Handover> decode_handover(std::string_view line);
inline constexpr std::size_t kMaxHandoverBytes = 64 * 1024;

}  // namespace venno
