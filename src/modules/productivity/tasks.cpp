/*
 * Keeps tasks in the database's task table and converts them to and from the JSON records the
 * front end exchanges. read_task validates an incoming record and fills absent keys with defaults.
 * tasks_save trims and caps the text fields, then inserts or updates depending on the id.
 * tasks_list reads every row back in display order through read_row, and tasks_delete removes one
 * row. Each database function first obtains the connection through lock_database.
 */
#include "modules/productivity/tasks.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "kernel/clock.h"
#include "kernel/database.h"
#include "kernel/sql.h"
#include "kernel/unicode.h"
#include "kernel/args.h"

namespace venno {
namespace {

// Limits counted in characters by utf8_prefix, applied only when saving.
constexpr std::size_t kTitleChars = 300;
constexpr std::size_t kNotesChars = 4000;
constexpr std::size_t kCategoryChars = 60;

// The column indexes must match the SELECT in tasks_list: 0 is id through 8, which is created. A
// failure reading any column fails the whole row.
Result<Task> read_row(sqlite3_stmt* stmt) {
    Task t;
    t.id = VENNO_TRY(column_i64(stmt, 0));
    t.title = VENNO_TRY(column_text(stmt, 1));
    t.notes = VENNO_TRY(column_text(stmt, 2));
    t.category = VENNO_TRY(column_text(stmt, 3));
    t.priority = VENNO_TRY(column_i64(stmt, 4));
    t.due = VENNO_TRY(column_optional(stmt, 5));
    t.remind = VENNO_TRY(column_optional(stmt, 6));
    // Any nonzero stored value counts as done.
    t.done = VENNO_TRY(column_i64(stmt, 7)) != 0;
    t.created = VENNO_TRY(column_i64(stmt, 8));
    return t;
}

// Absent takes the fallback; a present key must have the right type (null
// included: only `due` and `remind` may be null).
template <class T>
Result<T> field_or(const Fields& fields, std::string_view key, Result<T> (*reader)(const json&), T fallback) {
    const json* v = fields.find(key);
    if (v == nullptr) return fallback;
    return reader(*v);
}

}  // namespace

Result<Task> read_task(const json& v) {
    auto fields = VENNO_TRY(Fields::of(v));
    Task t;
    // An absent id defaults to 0, which tasks_save treats as a new task.
    t.id = VENNO_TRY(field_or(fields, "id", read_i64, std::int64_t{0}));
    t.title = VENNO_TRY(fields.required("title", read_text));
    t.notes = VENNO_TRY(field_or(fields, "notes", read_text, std::string()));
    t.category = VENNO_TRY(field_or(fields, "category", read_text, std::string()));
    // Priority defaults to 1. Out-of-range values pass through here and are only clamped when
    // saved.
    t.priority = VENNO_TRY(field_or(fields, "priority", read_i64, std::int64_t{1}));
    t.due = VENNO_TRY(fields.maybe("due", read_i64));
    t.remind = VENNO_TRY(fields.maybe("remind", read_i64));
    t.done = VENNO_TRY(field_or(fields, "done", read_bool, false));
    t.created = VENNO_TRY(field_or(fields, "created", read_i64, std::int64_t{0}));
    return t;
}

json to_json_value(const Task& t) {
    json out;
    out["id"] = t.id;
    out["title"] = t.title;
    out["notes"] = t.notes;
    out["category"] = t.category;
    out["priority"] = t.priority;
    // Absent times are written as JSON null rather than left out, so every record carries all nine
    // keys.
    out["due"] = t.due ? json(*t.due) : json(nullptr);
    out["remind"] = t.remind ? json(*t.remind) : json(nullptr);
    out["done"] = t.done;
    out["created"] = t.created;
    return out;
}

Result<std::vector<Task>> tasks_list() {
    auto db = VENNO_TRY(lock_database());
    Statement q;
    // COALESCE gives a missing due time 9e15 ms, far beyond any Unix ms time in the coming
    // millennia, so tasks without one sort after those with one. id DESC then puts newer rows
    // first among ties.
    VENNO_TRY(prepare(db,
                      "SELECT id,title,notes,category,priority,due,remind,done,created FROM task "
                      "ORDER BY done ASC, priority DESC, COALESCE(due, 9e15) ASC, id DESC",
                      q));
    std::vector<Task> out;
    for (;;) {
        // Any result other than SQLITE_ROW or SQLITE_DONE fails with the connection's message, and
        // the rows already read are discarded.
        int rc = sqlite3_step(q.stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
        out.push_back(VENNO_TRY(read_row(q.stmt)));
    }
    return out;
}

Result<std::int64_t> tasks_save(const Task& task) {
    // The title is trimmed before the emptiness check, so a title of only white space is rejected.
    // It is then cut to 300 characters.
    auto title = utf8_prefix(trim_unicode(task.title), kTitleChars);
    if (title.empty()) return fail(std::string(kTaskNeedsTitle));
    // Notes keep their surrounding white space; only the length cap applies.
    auto notes = utf8_prefix(task.notes, kNotesChars);
    auto category = utf8_prefix(trim_unicode(task.category), kCategoryChars);
    auto now = static_cast<std::int64_t>(now_unix_ms());
    auto db = VENNO_TRY(lock_database());
    // Any id below 1, including a negative one, inserts. The new rowid is returned in place of the
    // caller's id.
    bool insert = task.id < 1;
    Statement q;
    // In the insert, ?8 fills both created and updated with the same now. The update leaves
    // created untouched and sets only updated.
    VENNO_TRY(prepare(db,
                      insert ? "INSERT INTO task(title,notes,category,priority,due,remind,done,created,updated) "
                               "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?8)"
                             : "UPDATE task SET title=?1,notes=?2,category=?3,priority=?4,due=?5,remind=?6,"
                               "done=?7,updated=?8 WHERE id=?9",
                      q));
    bind_text(q.stmt, 1, title);
    bind_text(q.stmt, 2, notes);
    bind_text(q.stmt, 3, category);
    // Priority is clamped to 0..2, so 5 is stored as 2 and -3 as 0.
    sqlite3_bind_int64(q.stmt, 4, std::clamp<std::int64_t>(task.priority, 0, 2));
    bind_optional(q.stmt, 5, task.due);
    bind_optional(q.stmt, 6, task.remind);
    sqlite3_bind_int64(q.stmt, 7, task.done ? 1 : 0);
    sqlite3_bind_int64(q.stmt, 8, now);
    // Parameter 9 exists only in the UPDATE text.
    if (!insert) sqlite3_bind_int64(q.stmt, 9, task.id);
    VENNO_TRY(step_done(db, q.stmt));
    return insert ? sqlite3_last_insert_rowid(db) : task.id;
}

Result<void> tasks_delete(std::int64_t id) {
    auto db = VENNO_TRY(lock_database());
    Statement q;
    VENNO_TRY(prepare(db, "DELETE FROM task WHERE id=?1", q));
    sqlite3_bind_int64(q.stmt, 1, id);
    return step_done(db, q.stmt);
}

}  // namespace venno
