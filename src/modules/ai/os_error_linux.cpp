#include <cstring>

#include "modules/ai/os_error.h"

namespace venno {

std::string os_error_text(int err) {
    char buffer[256];
    // GNU strerror_r: thread-safe, answers either the buffer or a static text.
    const char* text = ::strerror_r(err, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(err) + ")";
}

}  // namespace venno
