// The program's command table. A command whose body is not built yet is not
// listed: the bridge answers it "not found".
#include "lib/dispatch.h"

namespace venno {

std::span<const CommandSpec> command_table() { return {}; }

}  // namespace venno
