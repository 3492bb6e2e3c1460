// FFmpeg's output as the compressor reads it: the duration line of a probe
// and the progress lines of an encode.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "modules/productivity/media_optimize.h"

using namespace venno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double seconds = parse_ffmpeg_duration(text);
    if (!std::isfinite(seconds) || seconds < 0) std::abort();
    for (std::size_t at = 0; at <= text.size();) {
        const auto nl = text.find('\n', at);
        (void)progress_done_ms(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    return 0;
}
