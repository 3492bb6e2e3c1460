#include "lib/update_commands.h"

#include <cstdlib>

#include "kernel/events.h"
#include "lib/app_commands.h"
#include "modules/extras/updater.h"
#include "shell/config.h"

namespace venno {
namespace {

// The signing key. Test builds also take one from VENNO_UPDATE_PUBKEY, so
// tests can sign packages with a key made at test time; release builds never
// compile that in.
std::string_view signing_key() {
#ifdef VENNO_UPDATE_KEY_FROM_ENV
    if (const char* key = std::getenv("VENNO_UPDATE_PUBKEY"); key != nullptr && *key != '\0') return key;
#endif
    return app_config().updater.pubkey;
}

Result<std::string> feed_url(const CommandCall& call) {
    std::string channel = VENNO_TRY(call.args.text("channel"));
    std::string host = VENNO_TRY(update_host(app_config().updater.endpoint));
    return update_feed_url(host, channel);
}

Result<json> updater_check_body(const CommandCall& call) {
    std::string url = VENNO_TRY(feed_url(call));
    const std::string_view current = app_config().version;
    auto offer = fetch_update(url, current);
    if (!offer) return fail(std::string(kCheckFailed) + offer.error());
    return update_info(current, *offer);
}

Result<json> updater_install_body(const CommandCall& call) {
    std::string url = VENNO_TRY(feed_url(call));
    auto offer = VENNO_TRY(fetch_update(url, app_config().version));
    if (!offer) return fail(std::string(kNoUpdate));
    MinisignKey key = VENNO_TRY(read_public_key(signing_key()));
    std::filesystem::path target = VENNO_TRY(running_executable());
    std::vector<std::string> args = own_arguments();
    VENNO_TRY(install_package(*offer, key, target, [](const UpdateProgress& progress) {
        emit_json("updater://progress", to_json_value(progress));
    }));
    // The new executable is in place: flush the page, then become it. The
    // single-instance lock and socket are close-on-exec, so the new image
    // takes them afresh.
    quit_app([target, args] { (void)exec_program(target, args); });
    return json(nullptr);
}

const CommandEntry kCommands[] = {
    {"updater_check", CommandMode::Async, updater_check_body},
    {"updater_install", CommandMode::Async, updater_install_body},
};

}  // namespace

std::span<const CommandEntry> update_commands() { return kCommands; }

std::span<const std::string_view> update_events() {
    static constexpr std::string_view kEvents[] = {
        "updater://progress",
    };
    return kEvents;
}

}  // namespace venno
