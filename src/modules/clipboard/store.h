#pragma once
// The clipboard history in the database's `clip` table, the items the panel
// lists, and the write-back of an item to the system clipboard.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/files.h"
#include "kernel/image.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

inline constexpr std::string_view kImageNotFound = "Imagen no encontrada";
inline constexpr std::string_view kClipboardUnavailable = "Portapapeles no disponible";
// clipboard_write_text writes at most this many characters.
inline constexpr std::size_t kMaxWriteChars = 1'000'000;

struct ClipItem {
    std::int64_t id = 0;
    std::string kind;   // "text", "link", "code", "image"
    std::string text;   // "" when the row holds NULL
    std::string thumb;  // PNG data URL of the thumbnail, or ""
    bool pinned = false;
    std::int64_t created = 0;  // Unix ms
};
json clip_item_json(const ClipItem& item);

// The item limit for the settings' maxItems: 10 to 2000.
int clip_item_limit(std::uint64_t max_items);

// How pictures and thumbnails are read from disk; tests stand a slow disk in.
using ClipFileReader = Result<std::string> (*)(const std::filesystem::path& path, std::size_t max_bytes);

struct StoreOutcome {
    std::optional<ClipItem> item;  // the stored row, read back
    bool inserted = false;         // a new row (false: refreshed, or nothing stored)
};

// Inserts the item, or moves an equal one (same fingerprint) to the top
// keeping its id, pin and files; a new row prunes the oldest unpinned rows
// beyond the item limit and the unpinned pictures beyond 40, with their
// files. Failures store nothing and report nothing.
StoreOutcome store_clip(std::string_view kind, std::string_view text, const std::optional<std::string>& image,
                        std::string_view hash, ClipFileReader read = read_whole_file);

// Moves the item with this fingerprint to the top, as store_clip would; the
// item, or nothing when none has it (or the store failed).
std::optional<ClipItem> refresh_clip(std::string_view hash, ClipFileReader read = read_whole_file);

// Sends "clipboard://changed" with the item.
void emit_clip_changed(const ClipItem& item);

// "data:image/png;base64," and the picture as PNG; "" when encoding fails.
std::string png_data_url(const Image& image);

// The panel's operations, each on the database lock.
Result<std::vector<ClipItem>> clip_list(std::string_view query, ClipFileReader read = read_whole_file);
Result<void> clip_pin(std::int64_t id, bool pinned);
Result<void> clip_delete(std::int64_t id);
Result<void> clip_clear(bool keep_pinned);
Result<std::string> clip_image(std::int64_t id, ClipFileReader read = read_whole_file);

// ---- write-back -----------------------------------------------------------

// What to put on the clipboard: a text, or a decoded picture.
struct ClipboardWrite {
    std::string text;
    std::optional<Image> image;
    // A copy's place in the page's order (from 1); 0 for a text written as
    // asked, which nothing leaves out.
    std::uint64_t ticket = 0;
};

// The item's text or picture, ready to write: "Imagen no encontrada" for a
// picture whose file is gone.
Result<ClipboardWrite> clip_write_for(std::int64_t id, ClipFileReader read = read_whole_file);

std::span<const std::string_view> clipboard_events();

}  // namespace venno
