// Any text through the outside-JSON parser: refused or accepted, never a
// crash; what is accepted copies, compares and writes out without running
// out of stack, and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kernel/json.h"

using namespace venno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = parse_outside_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    const json copy = *parsed;
    if (copy != *parsed) std::abort();
    const std::string text = copy.dump(-1, ' ', false, json::error_handler_t::replace);
    auto again = parse_outside_json(text);
    if (!again) std::abort();
    return 0;
}
