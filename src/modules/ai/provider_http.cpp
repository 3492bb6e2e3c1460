#include "modules/ai/provider_http.h"

#include "modules/ai/key_safety.h"

namespace venno {

Result<void> check_key_destination(std::string_view url, const std::optional<std::string>& key) {
    if (!key) return {};
    if (!is_sendable_key(*key)) return fail(std::string(kKeyNotSendable));
    if (!url_may_carry_key(url)) return fail(std::string(kBaseUrlNotSafe));
    return {};
}

void set_json_body(HttpRequest& request, const json& body) {
    request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    request.header("Content-Type", "application/json");
}

}  // namespace venno
