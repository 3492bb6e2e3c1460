#include "modules/clipboard/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "kernel/base64.h"
#include "kernel/clock.h"
#include "kernel/database.h"
#include "kernel/events.h"
#include "kernel/files.h"
#include "kernel/settings/settings.h"
#include "kernel/sql.h"
#include "modules/clipboard/capture.h"

namespace venno {
namespace {

constexpr std::size_t kMaxThumbBytes = 8u << 20;
constexpr std::size_t kMaxImageFileBytes = 256u << 20;
constexpr int kFullImageSide = 1600;

// The picture's file and its thumbnail; a file already gone is no failure.
void remove_image_files(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::remove(path + ".thumb.png", ec);
}

std::string thumb_url(const std::optional<std::string>& image, ClipFileReader read) {
    if (!image) return {};
    auto bytes = read(*image + ".thumb.png", kMaxThumbBytes);
    if (!bytes) return {};
    return "data:image/png;base64," + base64_encode(*bytes);
}

// An item as its row holds it, with the path of its picture: the thumbnail
// is read from disk once the database is free again, so a long list never
// holds up a capture or a change.
struct ClipRow {
    ClipItem item;
    std::optional<std::string> image;
};

// A row of id, kind, text, image, pinned, created.
Result<ClipRow> read_clip_row(sqlite3_stmt* stmt) {
    ClipRow row;
    row.item.id = VENNO_TRY(column_i64(stmt, 0));
    row.item.kind = VENNO_TRY(column_text(stmt, 1));
    row.item.text = VENNO_TRY(column_optional_text(stmt, 2)).value_or("");
    row.image = VENNO_TRY(column_optional_text(stmt, 3));
    row.item.pinned = VENNO_TRY(column_i64(stmt, 4)) != 0;
    row.item.created = VENNO_TRY(column_i64(stmt, 5));
    return row;
}

// A picture deleted meanwhile lists without a thumbnail.
ClipItem with_thumb(ClipRow row, ClipFileReader read) {
    row.item.thumb = thumb_url(row.image, read);
    return std::move(row.item);
}

struct RowImage {
    std::int64_t id = 0;
    std::optional<std::string> image;
};

Result<std::vector<RowImage>> collect_rows(sqlite3* db, const char* sql, std::optional<std::int64_t> bound) {
    Statement q;
    VENNO_TRY(prepare(db, sql, q));
    if (bound) sqlite3_bind_int64(q.stmt, 1, *bound);
    std::vector<RowImage> rows;
    for (;;) {
        int rc = sqlite3_step(q.stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
        rows.push_back({VENNO_TRY(column_i64(q.stmt, 0)), VENNO_TRY(column_optional_text(q.stmt, 1))});
    }
    return rows;
}

Result<void> delete_row(sqlite3* db, std::int64_t id) {
    Statement q;
    VENNO_TRY(prepare(db, "DELETE FROM clip WHERE id=?1", q));
    sqlite3_bind_int64(q.stmt, 1, id);
    return step_done(db, q.stmt);
}

// Rows beyond the item limit, then pictures beyond 40; pinned rows never go.
Result<void> prune(sqlite3* db, int limit) {
    auto rows = VENNO_TRY(
        collect_rows(db, "SELECT id,image FROM clip WHERE pinned=0 ORDER BY created DESC LIMIT -1 OFFSET ?1", limit));
    auto images = VENNO_TRY(collect_rows(
        db, "SELECT id,image FROM clip WHERE pinned=0 AND kind='image' ORDER BY created DESC LIMIT -1 OFFSET 40",
        std::nullopt));
    rows.insert(rows.end(), images.begin(), images.end());
    for (const auto& row : rows) {
        if (row.image) remove_image_files(*row.image);
        VENNO_TRY(delete_row(db, row.id));
    }
    return {};
}

struct Written {
    std::int64_t id = 0;
    bool inserted = false;
    bool complete = true;  // false: the row stands but pruning failed
};

// Moves the row with this fingerprint to the top; its id, or nothing when
// there is none.
Result<std::optional<std::int64_t>> refresh_clip(sqlite3* db, std::string_view hash, std::int64_t now) {
    std::optional<std::int64_t> found;
    {
        Statement q;
        if (prepare(db, "SELECT id FROM clip WHERE hash=?1", q)) {
            bind_text(q.stmt, 1, hash);
            if (sqlite3_step(q.stmt) == SQLITE_ROW && sqlite3_column_type(q.stmt, 0) == SQLITE_INTEGER)
                found = sqlite3_column_int64(q.stmt, 0);
        }
    }
    if (!found) return std::nullopt;
    Statement q;
    VENNO_TRY(prepare(db, "UPDATE clip SET created=?1 WHERE id=?2", q));
    sqlite3_bind_int64(q.stmt, 1, now);
    sqlite3_bind_int64(q.stmt, 2, *found);
    VENNO_TRY(step_done(db, q.stmt));
    return found;
}

Result<Written> write_clip(sqlite3* db, std::string_view kind, std::string_view text,
                           const std::optional<std::string>& image, std::string_view hash, std::int64_t now,
                           int limit) {
    if (auto found = VENNO_TRY(refresh_clip(db, hash, now))) return Written{*found, false};
    Statement q;
    VENNO_TRY(prepare(db, "INSERT INTO clip(kind,text,image,hash,pinned,created) VALUES(?1,?2,?3,?4,0,?5)", q));
    bind_text(q.stmt, 1, kind);
    bind_text(q.stmt, 2, text);
    bind_optional_text(q.stmt, 3, image);
    bind_text(q.stmt, 4, hash);
    sqlite3_bind_int64(q.stmt, 5, now);
    VENNO_TRY(step_done(db, q.stmt));
    Written written{sqlite3_last_insert_rowid(db), true, true};
    // A failed prune answers no item, yet the row stands and keeps its files.
    if (!prune(db, limit)) written.complete = false;
    return written;
}

Result<std::optional<ClipRow>> read_row(sqlite3* db, std::int64_t id) {
    Statement q;
    VENNO_TRY(prepare(db, "SELECT id,kind,text,image,pinned,created FROM clip WHERE id=?1", q));
    sqlite3_bind_int64(q.stmt, 1, id);
    int rc = sqlite3_step(q.stmt);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
    return VENNO_TRY(read_clip_row(q.stmt));
}

// The image path of a row: nothing when the row is missing or has none.
Result<std::optional<std::string>> row_image(sqlite3* db, std::int64_t id) {
    Statement q;
    VENNO_TRY(prepare(db, "SELECT image FROM clip WHERE id=?1", q));
    sqlite3_bind_int64(q.stmt, 1, id);
    int rc = sqlite3_step(q.stmt);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
    return column_optional_text(q.stmt, 0);
}

// A picture file read and decoded; "Imagen no encontrada" when it is gone.
Result<Image> load_picture(const std::string& path, ClipFileReader read) {
    auto bytes = read(path, kMaxImageFileBytes);
    if (!bytes) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return fail(std::string(kImageNotFound));
        return fail(bytes.error());
    }
    // As large as a capture may be, so every stored picture can come back.
    return decode_image(*bytes, kMaxClipPixels);
}

// A stored row read back; nothing when it cannot be.
std::optional<ClipItem> read_stored(std::int64_t id, ClipFileReader read) {
    std::optional<ClipRow> row;
    {
        auto db = lock_database();
        if (!db) return std::nullopt;
        auto read = read_row(*db, id);
        if (!read || !*read) return std::nullopt;
        row = std::move(**read);
    }
    return with_thumb(std::move(*row), read);
}

}  // namespace

json clip_item_json(const ClipItem& item) {
    return json{{"id", item.id},       {"kind", item.kind},     {"text", item.text},
                {"thumb", item.thumb}, {"pinned", item.pinned}, {"created", item.created}};
}

int clip_item_limit(std::uint64_t max_items) {
    return static_cast<int>(std::clamp<std::uint64_t>(max_items, 10, 2000));
}

StoreOutcome store_clip(std::string_view kind, std::string_view text, const std::optional<std::string>& image,
                        std::string_view hash, ClipFileReader read) {
    const auto now = static_cast<std::int64_t>(now_unix_ms());
    const int limit = clip_item_limit(native_settings().clipboard.max_items);
    StoreOutcome outcome;
    Written written;
    {
        auto db = lock_database();
        if (!db) return outcome;
        auto result = write_clip(*db, kind, text, image, hash, now, limit);
        if (!result) return outcome;
        written = *result;
    }
    outcome.inserted = written.inserted;
    if (written.complete) outcome.item = read_stored(written.id, read);
    return outcome;
}

std::optional<ClipItem> refresh_clip(std::string_view hash, ClipFileReader read) {
    std::optional<std::int64_t> found;
    {
        auto db = lock_database();
        if (!db) return std::nullopt;
        auto refreshed = refresh_clip(*db, hash, static_cast<std::int64_t>(now_unix_ms()));
        if (!refreshed || !*refreshed) return std::nullopt;
        found = *refreshed;
    }
    return read_stored(*found, read);
}

void emit_clip_changed(const ClipItem& item) { emit_json("clipboard://changed", clip_item_json(item)); }

std::string png_data_url(const Image& image) {
    auto png = encode_png(image);
    if (!png) return {};
    return "data:image/png;base64," + base64_encode(*png);
}

Result<std::vector<ClipItem>> clip_list(std::string_view query, ClipFileReader read) {
    std::vector<ClipRow> rows;
    {
        auto db = VENNO_TRY(lock_database());
        Statement q;
        VENNO_TRY(prepare(db,
                          "SELECT id,kind,text,image,pinned,created FROM clip "
                          "WHERE (?1 = '' OR text LIKE '%' || ?1 || '%') ORDER BY pinned DESC, created DESC LIMIT 200",
                          q));
        bind_text(q.stmt, 1, query);
        for (;;) {
            int rc = sqlite3_step(q.stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
            rows.push_back(VENNO_TRY(read_clip_row(q.stmt)));
        }
    }
    std::vector<ClipItem> items;
    items.reserve(rows.size());
    for (auto& row : rows) items.push_back(with_thumb(std::move(row), read));
    return items;
}

Result<void> clip_pin(std::int64_t id, bool pinned) {
    auto db = VENNO_TRY(lock_database());
    Statement q;
    VENNO_TRY(prepare(db, "UPDATE clip SET pinned=?1 WHERE id=?2", q));
    sqlite3_bind_int64(q.stmt, 1, pinned ? 1 : 0);
    sqlite3_bind_int64(q.stmt, 2, id);
    return step_done(db, q.stmt);
}

// Rows are read and deleted in one hold of the database, so a capture in
// between can neither lose its files nor keep a row without them; the files
// go afterwards, outside the lock.
Result<void> clip_delete(std::int64_t id) {
    std::optional<std::string> image;
    {
        auto db = VENNO_TRY(lock_database());
        if (auto found = row_image(db, id)) image = *found;
        VENNO_TRY(delete_row(db, id));
    }
    if (image) remove_image_files(*image);
    return {};
}

Result<void> clip_clear(bool keep_pinned) {
    std::vector<RowImage> rows;
    {
        auto db = VENNO_TRY(lock_database());
        rows = VENNO_TRY(collect_rows(
            db, "SELECT id,image FROM clip WHERE image IS NOT NULL AND (?1 = 0 OR pinned = 0)", keep_pinned ? 1 : 0));
        Statement q;
        VENNO_TRY(prepare(db, "DELETE FROM clip WHERE (?1 = 0 OR pinned = 0)", q));
        sqlite3_bind_int64(q.stmt, 1, keep_pinned ? 1 : 0);
        VENNO_TRY(step_done(db, q.stmt));
    }
    for (const auto& row : rows)
        if (row.image) remove_image_files(*row.image);
    return {};
}

Result<std::string> clip_image(std::int64_t id, ClipFileReader read) {
    std::string path;
    {
        auto db = VENNO_TRY(lock_database());
        Statement q;
        VENNO_TRY(prepare(db, "SELECT image FROM clip WHERE id=?1", q));
        sqlite3_bind_int64(q.stmt, 1, id);
        int rc = sqlite3_step(q.stmt);
        if (rc == SQLITE_DONE) return fail("Query returned no rows");
        if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
        path = VENNO_TRY(column_text(q.stmt, 0));
    }
    auto image = VENNO_TRY(load_picture(path, read));
    if (image.width > kFullImageSide) {
        const auto size = fit_inside(image.width, image.height, kFullImageSide, kFullImageSide);
        image = resize_image(image, size.width, size.height, ResizeFilter::Area);
    }
    return png_data_url(image);
}

Result<ClipboardWrite> clip_write_for(std::int64_t id, ClipFileReader read) {
    std::string kind;
    std::optional<std::string> text, image;
    {
        auto db = VENNO_TRY(lock_database());
        Statement q;
        VENNO_TRY(prepare(db, "SELECT kind,text,image FROM clip WHERE id=?1", q));
        sqlite3_bind_int64(q.stmt, 1, id);
        int rc = sqlite3_step(q.stmt);
        if (rc == SQLITE_DONE) return fail("Query returned no rows");
        if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
        kind = VENNO_TRY(column_text(q.stmt, 0));
        text = VENNO_TRY(column_optional_text(q.stmt, 1));
        image = VENNO_TRY(column_optional_text(q.stmt, 2));
    }
    ClipboardWrite write;
    if (kind != "image") {
        write.text = text.value_or("");
        return write;
    }
    if (!image) return fail(std::string(kImageNotFound));
    write.image = VENNO_TRY(load_picture(*image, read));
    return write;
}

}  // namespace venno
