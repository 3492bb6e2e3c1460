/*
 * Shared pieces for the provider clients: a key check that runs before anything is sent, lookups
 * into JSON objects that answer null instead of throwing, the choice of failure text for a failed
 * exchange, and writing a JSON body with its content type.
 */
#include "modules/ai/provider_http.h"

#include "modules/ai/key_safety.h"

namespace venno {

// An absent key needs no check. A present key is judged before its destination, so a key with
// control characters reports kKeyNotSendable even when the URL would be acceptable.
Result<void> check_key_destination(std::string_view url, const std::optional<std::string>& key) {
    if (!key) return {};
    if (!is_sendable_key(*key)) return fail(std::string(kKeyNotSendable));
    if (!url_may_carry_key(url)) return fail(std::string(kBaseUrlNotSafe));
    return {};
}

const json* json_member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const std::string* json_text_member(const json& object, std::string_view key) {
    const json* v = json_member(object, key);
    return v != nullptr && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

std::string exchange_failure(const HttpError& error, std::string unreached) {
    // Once headers arrived, the client's own message is more exact than the caller's "no
    // connection" text.
    return error.body_failed || error.too_large ? error.message : unreached;
}

void set_json_body(HttpRequest& request, const json& body) {
    request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    request.header("Content-Type", "application/json");
}

}  // namespace venno
