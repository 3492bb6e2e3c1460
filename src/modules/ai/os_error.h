#pragma once
#include <string>

namespace venno {

// The system's message for an errno value, as "<message> (os error <n>)".
std::string os_error_text(int err);

}  // namespace venno
