#pragma once
// The command and event bridge between the page and the core, as text: the
// script the shell injects into the top frame, the calls it posts, and the
// replies and events the shell evaluates back in the top frame.
//
// Script message handlers are reachable from every frame and are not told
// which one called, so the injected script carries a per-run token that only
// the top frame of the app's own page ever sees; a message without it is
// refused before anything runs.
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/json.h"
#include "kernel/result.h"
#include "kernel/command.h"

namespace venno {

// Name of the WebKit script message handler the page posts to.
inline constexpr std::string_view kBridgeHandler = "venno";

// 16 random bytes as 32 lower-case hexadecimal digits.
std::string make_bridge_token();

// Defines window.__VENNO_HOST__ = { invoke(name, args) → Promise,
// listen(event, handler) → unlisten } for the top frame.
std::string host_script(std::string_view token);

struct BridgeCall {
    std::uint64_t id = 0;
    std::string name;
    json args = json::object();
};

// A posted message: {"token", "id", "name", "args"} as JSON text. Anything
// else, and any message whose token is not this run's, is refused.
Result<BridgeCall> parse_bridge_message(std::string_view message, std::string_view token);

// Script that settles call `id` in the page.
std::string reply_script(std::uint64_t id, const Reply& reply);

// Script that hands an event to the page's listeners.
std::string event_script(std::string_view name, const json& payload);

}  // namespace venno
