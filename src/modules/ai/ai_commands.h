#pragma once
// The assistant's commands: chat, translation, models and attachment
// previews, each call reaching the stored keys and the poll clock through
// the service.
#include <vector>

#include "kernel/command.h"
#include "modules/ai/provider_access.h"

namespace venno {

class AiService {
public:
    explicit AiService(Secrets& secrets, PollClock clock = system_poll_clock());

    std::vector<CommandEntry> commands();

    const ProviderAccess& access() const { return access_; }

private:
    ProviderAccess access_;
};

}  // namespace venno
