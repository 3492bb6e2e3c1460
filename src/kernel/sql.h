#pragma once
// Small helpers around prepared SQLite statements, shared by the stores that
// keep rows in the program's database.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/result.h"

namespace venno {

// Frees the statement on every path out.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Errors carry the database's own text.
Result<void> prepare(sqlite3* db, const char* sql, Statement& out);
Result<void> step_done(sqlite3* db, sqlite3_stmt* stmt);

// An empty text binds as text, never as NULL.
void bind_text(sqlite3_stmt* stmt, int index, std::string_view text);
void bind_optional(sqlite3_stmt* stmt, int index, const std::optional<std::int64_t>& value);
void bind_optional_text(sqlite3_stmt* stmt, int index, const std::optional<std::string>& value);

// A cell read as the record needs it: an integer column holds an INTEGER, a
// text column TEXT, an optional one may also be NULL. Anything else is an
// error in the database layer's wording, never a silent coercion.
Result<std::int64_t> column_i64(sqlite3_stmt* stmt, int column);
Result<std::optional<std::int64_t>> column_optional(sqlite3_stmt* stmt, int column);
Result<std::string> column_text(sqlite3_stmt* stmt, int column);
Result<std::optional<std::string>> column_optional_text(sqlite3_stmt* stmt, int column);

}  // namespace venno
