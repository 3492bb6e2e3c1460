#pragma once
#include <nlohmann/json.hpp>

namespace venno {
// Objects keep their keys sorted, as the program's files and replies expect.
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
}  // namespace venno
