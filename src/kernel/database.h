#pragma once
// The program's one SQLite connection, behind one process-wide lock.
#include <mutex>
#include <string_view>

#include "kernel/result.h"

struct sqlite3;

namespace venno {

inline constexpr std::string_view kDbMissing = "Base de datos no inicializada";
inline constexpr std::string_view kDbLocked = "Base de datos bloqueada";

// Holds the database lock for as long as it lives, so every statement of one
// command runs without interleaving with another thread's.
class DatabaseLock {
public:
    DatabaseLock(std::unique_lock<std::mutex> lock, sqlite3* db);
    DatabaseLock(DatabaseLock&&) noexcept = default;
    DatabaseLock& operator=(DatabaseLock&&) noexcept = default;
    ~DatabaseLock();

    sqlite3* get() const { return db_; }
    operator sqlite3*() const { return db_; }

private:
    std::unique_lock<std::mutex> lock_;
    sqlite3* db_ = nullptr;
    int exceptions_at_start_ = 0;
};

// The connection under the lock, or "Base de datos no inicializada" /
// "Base de datos bloqueada".
Result<DatabaseLock> lock_database();

// Stores the connection opened by the setup step (the program does this once;
// tests may swap connections). The caller keeps ownership.
void install_database(sqlite3* db);

}  // namespace venno
