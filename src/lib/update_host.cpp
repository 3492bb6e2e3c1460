#include <cstdlib>

#include "lib/update_host.h"
#include "shell/config.h"

namespace venno {
namespace {

// The signing key. Test builds also take one from VENNO_UPDATE_PUBKEY, so
// tests can sign packages with a key made at test time; release builds never
// compile that in.
std::string signing_key() {
#ifdef VENNO_UPDATE_KEY_FROM_ENV
    if (const char* key = std::getenv("VENNO_UPDATE_PUBKEY"); key != nullptr && *key != '\0') return key;
#endif
    return std::string(app_config().updater.pubkey);
}

}  // namespace

UpdateHost program_update_host(std::function<void(std::function<void()> then)> restart) {
    UpdateHost host;
    host.version = app_config().version;
    host.endpoint = app_config().updater.endpoint;
    host.signing_key = signing_key;
    host.restart = std::move(restart);
    return host;
}

}  // namespace venno
