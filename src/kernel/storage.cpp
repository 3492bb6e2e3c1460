/*
 * Opens the program's SQLite database in a given directory, runs the schema and hands the
 * connection to install_database. kSchema switches the file to WAL journaling and creates the clip
 * and task tables and the hash index. It uses IF NOT EXISTS throughout, so running it on every
 * start keeps existing rows. run_batch executes that text one statement at a time. open_database
 * reports any failure on stderr and returns false.
 */
#include "kernel/storage.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "kernel/database.h"
#include "kernel/unicode.h"

namespace venno {

const std::string_view kSchema =
    "PRAGMA journal_mode=WAL;\n"
    "PRAGMA synchronous=NORMAL;\n"
    "CREATE TABLE IF NOT EXISTS clip (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  kind TEXT NOT NULL,\n"
    "  text TEXT,\n"
    "  image TEXT,\n"
    "  hash TEXT NOT NULL,\n"
    "  pinned INTEGER NOT NULL DEFAULT 0,\n"
    "  created INTEGER NOT NULL\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS clip_hash ON clip(hash);\n"
    "CREATE TABLE IF NOT EXISTS task (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  title TEXT NOT NULL,\n"
    "  notes TEXT NOT NULL DEFAULT '',\n"
    "  category TEXT NOT NULL DEFAULT '',\n"
    "  priority INTEGER NOT NULL DEFAULT 1,\n"
    "  due INTEGER,\n"
    "  remind INTEGER,\n"
    "  done INTEGER NOT NULL DEFAULT 0,\n"
    "  created INTEGER NOT NULL,\n"
    "  updated INTEGER NOT NULL\n"
    ");";

namespace {

// A NUL would cut the name at c_str(), and SQLite takes UTF-8 file names. NOMUTEX opens the
// connection without its own mutex, so two threads must never use it at the same time.
Result<sqlite3*> open_file(const std::filesystem::path& file) {
    const std::string& name = file.native();
    if (name.find('\0') != std::string::npos || !is_valid_utf8(name)) return fail("Invalid path: " + name);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(
        name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, and that handle holds the more
        // specific message; sqlite3_close accepts null.
        std::string error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return fail(error);
    }
    sqlite3_extended_result_codes(db, 1);
    // Waits up to 5000 ms on a locked database before giving up with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

}  // namespace

Result<void> run_batch(sqlite3* db, std::string_view sql) {
    const char* rest = sql.data();
    const char* end = sql.data() + sql.size();
    while (rest < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db, rest, static_cast<int>(end - rest), &stmt, &tail);
        if (rc != SQLITE_OK) return fail(sqlite3_errmsg(db));
        if (stmt == nullptr) break;  // only white space or comments left
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            std::string error = sqlite3_errmsg(db);
            sqlite3_finalize(stmt);
            return fail(error);
        }
        sqlite3_finalize(stmt);
        rest = tail;
    }
    return {};
}

bool open_database(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // An absolute name can never be read as a "file:" address.
    auto file = std::filesystem::absolute(dir / "venno.db", ec);
    // If the path cannot be made absolute, the relative name is used as it stands.
    if (ec) file = dir / "venno.db";
    auto db = open_file(file);
    // A failure to open goes down the same reporting path as a schema error.
    Result<void> ready = db ? run_batch(*db, kSchema) : Result<void>(fail(db.error()));
    if (!ready) {
        if (db) sqlite3_close(*db);
        std::fprintf(stderr, "[storage] %s\n", ready.error().c_str());
        return false;
    }
    // The connection passes to install_database only on success; on failure it was already closed
    // above.
    install_database(*db);
    return true;
}

}  // namespace venno
