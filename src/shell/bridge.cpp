#include "shell/bridge.h"

#include <sodium.h>

#include <fmt/format.h>

namespace venno {
namespace {

// Larger messages are refused unread; no command takes arguments near this.
constexpr std::size_t kMaxMessageBytes = 64u << 20;

// The top frame's side of the bridge. `post` is captured at once, so a page
// script that later replaces window.webkit cannot intercept calls; the token
// lives only in this closure. The receiving side is a frozen object the core
// calls through evaluate_javascript.
constexpr std::string_view kHostScript = R"JS((() => {
  if (window !== window.top || window.__VENNO_HOST__) return;
  const token = "@TOKEN@";
  const channel = window.webkit.messageHandlers.@HANDLER@;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  const invoke = (name, args) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    try {
      channel.postMessage(JSON.stringify({ token, id, name: String(name), args: args === undefined ? {} : args }));
    } catch (e) {
      pending.delete(id);
      reject(String(e && e.message ? e.message : e));
    }
  });
  const listen = (event, handler) => {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) { set = new Set(); listeners.set(name, set); }
    const entry = { handler };
    set.add(entry);
    return () => { set.delete(entry); };
  };
  const receive = Object.freeze({
    reply(id, ok, value) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(value); else call.reject(value);
    },
    event(name, payload) {
      const set = listeners.get(name);
      if (!set) return;
      for (const entry of [...set]) {
        try { entry.handler(payload); } catch (e) { console.error(e); }
      }
    },
  });
  Object.defineProperty(window, "__VENNO_HOST__", { value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, "__venno_receive__", { value: receive });
})();
)JS";

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// JSON is valid script since ES2019, U+2028/2029 included; dump() keeps it
// to one line and escapes quotes and control characters.
std::string script_literal(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string make_bridge_token() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char text[sizeof bytes * 2 + 1];
    sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
    return text;
}

std::string host_script(std::string_view token) {
    std::string script(kHostScript);
    replace_all(script, "@TOKEN@", token);
    replace_all(script, "@HANDLER@", kBridgeHandler);
    return script;
}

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

std::string reply_script(std::uint64_t id, const Reply& reply) {
    // An ok body is already compact JSON from the dispatcher; an error is text.
    std::string value = reply.ok ? reply.body : script_literal(json(reply.body));
    return fmt::format("window.__venno_receive__.reply({}, {}, {});", id, reply.ok ? "true" : "false", value);
}

std::string event_script(std::string_view name, const json& payload) {
    return fmt::format("window.__venno_receive__.event({}, {});", script_literal(json(std::string(name))),
                       script_literal(payload));
}

}  // namespace venno
