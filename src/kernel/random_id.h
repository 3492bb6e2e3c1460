#pragma once
// Identifiers handed to clients: 16 bytes from the system's random source
// written as 32 lower-case hexadecimal digits.
#include <string>

namespace venno {

std::string random_hex_id();

// One such id drawn once per process: what this run names with it, the next
// run can tell apart from what a run before it left.
const std::string& this_run_id();

}  // namespace venno
