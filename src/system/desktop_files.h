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
#include "kernel/file_entry.h"
#include "kernel/json.h"
#include "kernel/result.h"
#include "system/apps.h"
#include "system/thumbs.h"

namespace venno {

// FileEntry, file_kind, make_file_entry, file_entry_from_path: kernel/file_entry.h.

inline constexpr std::size_t kMaxListing = 2000;
inline constexpr std::size_t kMaxInfoPaths = 200;

// Folders first, then by lower-cased name as UTF-8 bytes; stable.
void sort_entries(std::vector<FileEntry>& entries);

// A folder's visible entries (names starting with "." are hidden), at most
// kMaxListing, sorted; or "No se puede abrir la carpeta: " and the reason.
Result<std::vector<FileEntry>> list_directory(std::string_view folder);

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
// fs_places (shelf_drag_out is the DragOutService's, system/dragout.h).
std::span<const CommandEntry> desktop_files_commands();

// apps_list, apps_icon, apps_launch, answering from the application list and
// the icons it keeps.
class AppsService {
public:
    std::vector<CommandEntry> commands();
    // What it keeps (tests look into it).
    AppListCache& apps() { return apps_; }
    IconCache& icons() { return icons_; }

private:
    AppListCache apps_;
    IconCache icons_;
};
std::span<const std::string_view> desktop_files_events();

}  // namespace venno
