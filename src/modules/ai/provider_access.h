#pragma once
// What the provider clients reach beyond a request: the stored API keys and
// the clock of NVIDIA's status polling. The assistant's service owns one and
// hands it to every call.
#include <chrono>
#include <functional>

#include "modules/secrets.h"

namespace venno {

// The clock and pause of NVIDIA's status polling; tests put in a clock that
// moves only when the poller pauses.
struct PollClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> pause;
};
PollClock system_poll_clock();

struct ProviderAccess {
    Secrets& secrets;
    PollClock clock;
};

}  // namespace venno
