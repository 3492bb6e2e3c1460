#pragma once
// Identifiers handed to clients: 16 bytes from the system's random source
// written as 32 lower-case hexadecimal digits.
#include <string>

namespace venno {

std::string random_hex_id();

}  // namespace venno
