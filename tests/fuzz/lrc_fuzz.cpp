// Any text through the LRC reader: lines come out sorted by time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "integrations/lyrics.h"

using namespace venno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto lines = parse_lrc(std::string_view(reinterpret_cast<const char*>(data), size));
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i].t < lines[i - 1].t) std::abort();
    return 0;
}
