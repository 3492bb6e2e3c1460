/*
 * Wraps the SQLite calls the row stores share: preparing and stepping statements, binding text and
 * optional values, and reading cells whose storage class is checked first. Failures come back
 * through Result, carrying either the connection's own message or a formatted type-mismatch text.
 * SQLite's implicit conversions between storage classes are never relied on.
 */
#include "kernel/sql.h"

#include <fmt/format.h>

#include "kernel/unicode.h"

namespace venno {
namespace {

const char* storage_class_name(int type) {
    switch (type) {
        case SQLITE_NULL: return "Null";
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        // Blob also names any code not listed above.
        default: return "Blob";
    }
}

std::string wrong_cell(sqlite3_stmt* stmt, int column, int type) {
    const char* name = sqlite3_column_name(stmt, column);
    return fmt::format("Invalid column type {} at index: {}, name: {}", storage_class_name(type), column,
                       name ? name : "");
}

}  // namespace

Result<void> prepare(sqlite3* db, const char* sql, Statement& out) {
    // On failure SQLite leaves out.stmt null, so Statement's destructor has nothing to free.
    if (sqlite3_prepare_v2(db, sql, -1, &out.stmt, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
    return {};
}

Result<void> step_done(sqlite3* db, sqlite3_stmt* stmt) {
    // SQLITE_ROW also counts as a failure here, so this suits only statements that return no rows.
    if (sqlite3_step(stmt) != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    return {};
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end as soon as the call returns.
void bind_text(sqlite3_stmt* stmt, int index, std::string_view text) {
    // A null pointer would bind NULL; an empty text must stay a text.
    sqlite3_bind_text64(stmt, index, text.empty() ? "" : text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void bind_optional(sqlite3_stmt* stmt, int index, const std::optional<std::int64_t>& value) {
    if (value)
        sqlite3_bind_int64(stmt, index, *value);
    else
        sqlite3_bind_null(stmt, index);
}

void bind_optional_text(sqlite3_stmt* stmt, int index, const std::optional<std::string>& value) {
    if (value)
        bind_text(stmt, index, *value);
    else
        sqlite3_bind_null(stmt, index);
}

// No coercion takes place: a REAL 3.0 in column 2 gives "Invalid column type Real at index: 2,
// name: " followed by the column's name.
Result<std::int64_t> column_i64(sqlite3_stmt* stmt, int column) {
    int type = sqlite3_column_type(stmt, column);
    if (type != SQLITE_INTEGER) return fail(wrong_cell(stmt, column, type));
    return sqlite3_column_int64(stmt, column);
}

Result<std::optional<std::int64_t>> column_optional(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
    // A type error passes through VENNO_TRY unchanged; otherwise the integer is wrapped in the
    // optional.
    return VENNO_TRY(column_i64(stmt, column));
}

Result<std::string> column_text(sqlite3_stmt* stmt, int column) {
    int type = sqlite3_column_type(stmt, column);
    if (type != SQLITE_TEXT) return fail(wrong_cell(stmt, column, type));
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // The length comes from sqlite3_column_bytes taken after the text, so embedded NUL bytes are
    // kept. A null pointer reads as an empty string.
    std::string out = text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : "";
    if (!is_valid_utf8(out))
        return fail(fmt::format("Conversion error from type Text at index: {}, invalid UTF-8", column));
    return out;
}

Result<std::optional<std::string>> column_optional_text(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
    return VENNO_TRY(column_text(stmt, column));
}

}  // namespace venno
