#pragma once
// The program's command table: every area's list, joined once.
#include <span>

#include "kernel/command.h"

namespace venno {

std::span<const CommandEntry> command_table();

}  // namespace venno
