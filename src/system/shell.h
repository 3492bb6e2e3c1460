#pragma once
// Files as the front end sees them: the entry record, the kind of a file, a
// folder's listing, and opening, revealing and trashing paths.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command.h"
#include "kernel/file_kind.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

struct FileEntry {
    std::string path;
    std::string name;
    std::string ext;  // lower-cased, without the dot
    std::uint64_t size = 0;
    bool is_dir = false;
    std::int64_t modified = 0;  // Unix ms; 0 before 1970
    std::string kind;
};
json file_entry_json(const FileEntry& entry);

// What the OS tells of a path, read following links.
struct PathFacts {
    bool is_dir = false;
    std::uint64_t size = 0;
    std::int64_t mtime_s = 0;   // seconds since 1970, negative before
    std::int64_t mtime_ns = 0;  // 0..999999999
};

// The last component ("" for a root or a path ending in ".."), trailing
// separators ignored; and its extension ("" for none, ".env", "name.").
std::string last_component(std::string_view path);
std::string extension_of(std::string_view name);

// Unix ms of a modification time, 0 before 1970.
std::int64_t unix_ms(std::int64_t seconds, std::int64_t nanos);

FileEntry make_file_entry(std::string_view path, const PathFacts& facts);

// The entry for a path, nothing when its metadata cannot be read.
std::optional<FileEntry> file_entry_from_path(std::string_view path);

inline constexpr std::size_t kMaxListing = 2000;
inline constexpr std::size_t kMaxInfoPaths = 200;

// Folders first, then by lower-cased name as UTF-8 bytes; stable.
void sort_entries(std::vector<FileEntry>& entries);

// A folder's visible entries (names starting with "." are hidden), at most
// kMaxListing, sorted; or "No se puede abrir la carpeta: " and the reason.
Result<std::vector<FileEntry>> list_directory(std::string_view folder);

// The path joined with a name, "/" between unless the path ends with one.
std::string join_entry_path(std::string_view folder, std::string_view name);

// Opens with the default handler; "El archivo ya no existe" when gone.
Result<void> open_path(std::string_view path);
// Shows the item in the file manager (FileManager1), else opens its folder.
Result<void> reveal_path(std::string_view path);
// Moves the item to the user's trash; "Archivo no encontrado" when missing.
// Never deletes for good: a trash that refuses leaves the item in place.
Result<void> recycle_path(std::string_view path);

inline constexpr std::string_view kFileGone = "El archivo ya no existe";
inline constexpr std::string_view kFileNotFound = "Archivo no encontrado";

// file_info, fs_list, file_open, file_reveal, file_recycle, file_thumb,
// apps_list, apps_icon, apps_launch, fs_places, shelf_drag_out.
std::span<const CommandEntry> shell_commands();

}  // namespace venno
