#pragma once
// The task list, stored in the database's `task` table.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"
#include "kernel/command.h"

namespace venno {

inline constexpr std::string_view kTaskNeedsTitle = "La tarea necesita un título";

struct Task {
    std::int64_t id = 0;  // below 1: not stored yet
    std::string title;
    std::string notes;
    std::string category;
    std::int64_t priority = 1;           // 0..2 once stored; higher sorts first
    std::optional<std::int64_t> due;     // Unix ms
    std::optional<std::int64_t> remind;  // Unix ms
    bool done = false;
    std::int64_t created = 0;  // Unix ms, set by the first save
    bool operator==(const Task&) const = default;
};

// The record as the front end sends it: title required, the rest defaulted.
Result<Task> read_task(const json& v);
json to_json_value(const Task& task);

// Open before done, then priority high to low, due time (none last), newest first.
Result<std::vector<Task>> tasks_list();
// Inserts (id below 1) or updates; answers the task's id.
Result<std::int64_t> tasks_save(const Task& task);
Result<void> tasks_delete(std::int64_t id);

// tasks_list, tasks_save, tasks_delete.
std::span<const CommandEntry> tasks_commands();

}  // namespace venno
