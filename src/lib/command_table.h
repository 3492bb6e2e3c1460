#pragma once
// The program's command table and event list: every area's lists, joined once.
#include <span>
#include <string>
#include <string_view>

#include "kernel/command.h"

namespace venno {

std::span<const CommandEntry> command_table();

// Every event name the core sends to the page.
std::span<const std::string_view> event_table();

// "sync", "async" or "queued".
std::string_view command_mode_name(CommandMode mode);

// The contract as `--list-commands` prints it, one line each:
// "command <name> <mode>" for every command, then "event <name>" for every event.
std::string command_listing();

}  // namespace venno
