#pragma once
// Small pieces every provider client shares when it builds a request.
#include <optional>
#include <string>
#include <string_view>

#include "kernel/http.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

// Refuses, before anything is sent, a key with control characters or a
// destination that would carry it in plain text off this computer.
Result<void> check_key_destination(std::string_view url, const std::optional<std::string>& key);

// A member of a JSON object, or null when the value is no object or lacks it.
const json* json_member(const json& object, std::string_view key);
// The same, only when the member is a text.
const std::string* json_text_member(const json& object, std::string_view key);

// What a failed exchange is reported as: when the answer's headers came but
// its body did not (cut off, too large), the client's own text; `unreached`
// only when no answer came at all.
std::string exchange_failure(const HttpError& error, std::string unreached);

// A JSON body; text that is not valid UTF-8 is replaced rather than refused.
void set_json_body(HttpRequest& request, const json& body);

}  // namespace venno
