#include "kernel/database.h"

#include <atomic>
#include <exception>

namespace venno {
namespace {

struct DatabaseSlot {
    std::mutex mutex;
    std::atomic<sqlite3*> db{nullptr};
    // Set when a holder left by an exception: what it was doing may be half
    // done, so the connection is no longer trusted.
    std::atomic<bool> poisoned{false};
};

DatabaseSlot& slot() {
    static DatabaseSlot s;
    return s;
}

}  // namespace

DatabaseLock::DatabaseLock(std::unique_lock<std::mutex> lock, sqlite3* db)
    : lock_(std::move(lock)), db_(db), exceptions_at_start_(std::uncaught_exceptions()) {}

DatabaseLock::~DatabaseLock() {
    if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_start_) slot().poisoned.store(true);
}

Result<DatabaseLock> lock_database() {
    auto& s = slot();
    sqlite3* db = s.db.load();
    if (db == nullptr) return fail(std::string(kDbMissing));
    std::unique_lock lock(s.mutex);
    if (s.poisoned.load()) return fail(std::string(kDbLocked));
    return DatabaseLock(std::move(lock), db);
}

void install_database(sqlite3* db) {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    s.db.store(db);
    s.poisoned.store(false);
}

}  // namespace venno
