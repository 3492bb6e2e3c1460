#pragma once
// Opening the program's one database, "venno.db", and laying down its schema.
#include <filesystem>
#include <string_view>

#include "kernel/result.h"

struct sqlite3;

namespace venno {

// Every statement of the schema, run in order on each start. Creates what is
// missing and leaves existing tables and rows alone.
extern const std::string_view kSchema;

// Runs a batch of statements one by one, each stepped once (a row counts as
// success); the first failure stops the batch with the database's text.
Result<void> run_batch(sqlite3* db, std::string_view sql);

// Setup step: creates dir (errors ignored), opens dir/"venno.db" read-write
// (created when missing) with a 5000 ms busy timeout, runs the schema and
// installs the connection for lock_database. On failure writes one line
// "[storage] <error>" to standard error, installs nothing and answers false.
bool open_database(const std::filesystem::path& dir);

}  // namespace venno
