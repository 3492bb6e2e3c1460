// Reading a message posted to the command bridge: kept apart from the rest of
// the engine so the fuzzer can take it alone.
#include <sodium.h>

#include <algorithm>

#include "shell/engine.h"

namespace venno {
namespace {

// The page's bridge writes the token and the id first; this much of a
// message holds them with room to spare.
constexpr std::size_t kCallHeadBytes = 4096;

bool is_token(std::string_view given, std::string_view token) {
    return !token.empty() && given.size() == token.size() &&
           sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

// Reads the top-level "token" and "id" of a message as it streams past,
// without building anything, so nesting of any depth costs no recursion.
// It stops as soon as both are known.
class CallHead : public nlohmann::json_sax<json> {
public:
    std::string token;
    std::optional<std::uint64_t> id;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t n) override {
        // Kept only once the next key or the closing brace shows the number
        // was not cut short by the end of the head.
        if (depth_ == 1 && key_ == "id") pending_id_ = n;
        return true;
    }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t& s) override {
        if (depth_ == 1 && key_ == "token") token = std::move(s);
        return true;
    }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        ++depth_;
        return true;
    }
    bool key(string_t& k) override {
        if (depth_ == 1) {
            confirm();
            key_ = std::move(k);
        }
        return !(id && !token.empty());
    }
    bool end_object() override {
        if (depth_-- == 1) confirm();
        return true;
    }
    // An array at the top is no call at all.
    bool start_array(std::size_t) override { return depth_++ > 0; }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    void confirm() {
        if (pending_id_) id = pending_id_;
        pending_id_.reset();
    }

    std::size_t depth_ = 0;
    std::string key_;
    std::optional<std::uint64_t> pending_id_;
};

}  // namespace

Result<BridgeCall> parse_bridge_message(std::string_view message, std::string_view token) {
    if (message.size() > kMaxBridgeMessageBytes) return fail("mensaje demasiado grande (más de 64 MB)");
    auto parsed = parse_outside_json(message);
    if (!parsed) return fail("mensaje no válido: " + parsed.error());
    json& doc = *parsed;
    if (!doc.is_object()) return fail("mensaje no válido");
    auto t = doc.find("token");
    if (t == doc.end() || !t->is_string() || !is_token(t->get_ref<const std::string&>(), token))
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

std::optional<std::uint64_t> refused_call_id(std::string_view message, std::string_view token) {
    const std::string_view head = message.substr(0, std::min(message.size(), kCallHeadBytes));
    CallHead sax;
    json::sax_parse(head.begin(), head.end(), &sax);
    if (!sax.id || !is_token(sax.token, token)) return std::nullopt;
    return sax.id;
}

}  // namespace venno
