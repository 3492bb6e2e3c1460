// Reading a message posted to the command bridge: kept apart from the rest of
// the engine so the fuzzer can take it alone.
#include <sodium.h>

#include "shell/engine.h"

namespace venno {
namespace {

// Larger messages are refused unread; no command takes arguments near this.
constexpr std::size_t kMaxMessageBytes = 64u << 20;

}  // namespace

Result<BridgeCall> parse_bridge_message(std::string_view message, std::string_view token) {
    if (message.size() > kMaxMessageBytes) return fail("mensaje demasiado grande");
    json doc = parse_outside_json_or_discarded(message);
    if (doc.is_discarded() || !doc.is_object()) return fail("mensaje no válido");
    auto t = doc.find("token");
    if (t == doc.end() || !t->is_string()) return fail("llamada sin credencial");
    const auto& given = t->get_ref<const std::string&>();
    if (token.empty() || given.size() != token.size() || sodium_memcmp(given.data(), token.data(), token.size()) != 0)
        return fail("llamada sin credencial");
    auto id = doc.find("id");
    auto name = doc.find("name");
    if (id == doc.end() || !id->is_number_unsigned() || name == doc.end() || !name->is_string())
        return fail("mensaje no válido");
    BridgeCall call;
    call.id = id->get<std::uint64_t>();
    call.name = name->get<std::string>();
    if (auto args = doc.find("args"); args != doc.end() && !args->is_null()) call.args = std::move(*args);
    return call;
}

}  // namespace venno
