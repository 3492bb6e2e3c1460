// Any text posted to the bridge: refused or read as one call, never a crash.
// The seeds carry this run's token, so mutations reach past the token check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/engine.h"

using namespace venno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string token(32, 'a');
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    auto call = parse_bridge_message(message, token);
    if (call)
        (void)call->args.dump(-1, ' ', false, json::error_handler_t::replace);
    else
        (void)refused_call_id(message, token);
    return 0;
}
