#include "modules/extras/update_commands.h"

#include <cstdio>

#include "kernel/events.h"
#include "modules/extras/updater.h"

namespace venno {
namespace {

Result<void> check_host(const UpdateHost& host) {
    // Both hooks must be set even for a check, so an empty host makes both commands fail.
    if (!host.signing_key || !host.restart) return fail("the updater has no host");
    return {};
}

Result<std::string> feed_url(const CommandCall& call, const UpdateHost& host) {
    std::string channel = VENNO_TRY(call.args.text("channel"));
    // update_host keeps only the endpoint's scheme, host and port.
    std::string feed_host = VENNO_TRY(update_host(host.endpoint));
    return update_feed_url(feed_host, channel);
}

Result<json> updater_check_body(const CommandCall& call, const UpdateHost& host) {
    VENNO_TRY(check_host(host));
    std::string url = VENNO_TRY(feed_url(call, host));
    const std::string_view current = host.version;
    auto offer = fetch_update(url, current);
    // Only a failed fetch is an error here. A feed offering nothing newer is a success with
    // available false.
    if (!offer) return fail(std::string(kCheckFailed) + offer.error());
    return update_info(current, *offer);
}

Result<json> updater_install_body(const CommandCall& call, const UpdateHost& host) {
    VENNO_TRY(check_host(host));
    std::string url = VENNO_TRY(feed_url(call, host));
    // VENNO_TRY unwraps the fetch result. An empty optional means no newer build for this
    // platform, which install reports as kNoUpdate.
    auto offer = VENNO_TRY(fetch_update(url, host.version));
    if (!offer) return fail(std::string(kNoUpdate));
    // The key, the target path and the arguments are read before install_package, so a bad key or
    // an unknown executable path stops the command before it downloads.
    MinisignKey key = VENNO_TRY(read_public_key(host.signing_key()));
    std::filesystem::path target = VENNO_TRY(running_executable());
    std::vector<std::string> args = own_arguments();
    VENNO_TRY(install_package(*offer, key, target, [](const UpdateProgress& progress) {
        emit_json("updater://progress", to_json_value(progress));
    }));
    // The new executable is in place: quit, then become it. The
    // single-instance lock and socket are close-on-exec, so the new image
    // takes them afresh.
    host.restart([target, args] {
        // This runs only after the host has taken the program down. A failed exec can only be
        // written to stderr, because the command answered long before.
        if (auto started = exec_program(target, args); !started)
            std::fprintf(stderr, "venno-island: no se pudo iniciar la versión nueva: %s\n", started.error().c_str());
    });
    // The command answers null before the restart happens.
    return json(nullptr);
}

}  // namespace

std::vector<CommandEntry> UpdateService::commands() {
    return {
        {"updater_check", CommandMode::Async,
         [this](const CommandCall& call) { return updater_check_body(call, host_); }},
        {"updater_install", CommandMode::Async,
         [this](const CommandCall& call) { return updater_install_body(call, host_); }},
    };
}

// The event names this module sends.
std::span<const std::string_view> update_events() {
    static constexpr std::string_view kEvents[] = {
        "updater://progress",
    };
    return kEvents;
}

}  // namespace venno
