#pragma once
// updater_check and updater_install: the self-updater against the configured
// feed host and signing key.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"

namespace venno {

// What the updater asks of the program; the composition root fills it. An
// empty one (no key, no restart) makes both commands fail.
struct UpdateHost {
    std::string version;   // the running program's
    std::string endpoint;  // the configured feed address
    // The Base64 of the minisign public-key file packages are checked with.
    std::function<std::string()> signing_key;
    // Quits as the menu does and, once the way out has taken the program
    // down (work ended, services stopped, stores on disk), runs `then` in
    // place of leaving.
    std::function<void(std::function<void()> then)> restart;
};

// The updater's commands, answering from the host it is built with.
class UpdateService {
public:
    explicit UpdateService(UpdateHost host) : host_(std::move(host)) {}
    std::vector<CommandEntry> commands();

private:
    const UpdateHost host_;
};

std::span<const std::string_view> update_events();

}  // namespace venno
