#pragma once
// The program's command lists and event list: every area's lists, joined.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"

namespace venno {

// Every area's commands in one list, the stateless areas' and then
// `services`' (each service's own list), each name once (a repeated name
// ends the program: two areas claim one command).
std::vector<CommandEntry> join_command_lists(std::initializer_list<std::span<const CommandEntry>> services = {});

// Every event name the core sends to the page.
std::span<const std::string_view> event_table();

// "sync", "async" or "queued".
std::string_view command_mode_name(CommandMode mode);

// The contract as `--list-commands` prints it, one line each:
// "command <name> <mode>" for every command, then "event <name>" for every event.
std::string command_listing(std::span<const CommandEntry> commands);

}  // namespace venno
