/*
 * Maps a lower-cased extension to a kind name by scanning a fixed table row by row; a directory
 * answers "folder" before any lookup, and an extension found in no row gives "other".
 */
#include "kernel/file_kind.h"

#include <array>
#include <initializer_list>

namespace venno {
namespace {

struct KindRow {
    std::string_view kind;
    std::initializer_list<std::string_view> exts;
};

// Built once, on the first call; rows are searched in order, so an extension listed under two
// kinds would take the first.
const std::array<KindRow, 8>& kind_table() {
    static const std::array<KindRow, 8> table = {{
        {"image", {"png", "jpg", "jpeg", "gif", "bmp", "svg", "ico", "webp", "avif", "heic"}},
        {"video", {"mp4", "mov", "mkv", "avi", "m4v", "wmv", "webm"}},
        {"audio", {"mp3", "wav", "m4a", "ogg", "aac", "flac", "opus"}},
        {"pdf", {"pdf"}},
        {"text", {"txt", "csv", "log", "xml", "yml", "ini", "srt", "md", "json", "yaml", "toml"}},
        {"code", {"c",   "h",   "rs",  "ts", "js",  "py",  "cs",  "go",  "rb",  "sh",   "kt",  "tsx",
                  "jsx", "cpp", "php", "css", "ps1", "bat", "sql", "lua", "java", "html", "swift"}},
        {"archive", {"zip", "rar", "tar", "7z", "gz", "xz"}},
        {"doc", {"doc", "xls", "ppt", "odt", "rtf", "docx", "xlsx", "pptx"}},
    }};
    return table;
}

}  // namespace

std::string_view file_kind(std::string_view lower_ext, bool is_dir) {
    if (is_dir) return "folder";
    for (const auto& row : kind_table())
        for (auto ext : row.exts)
            if (ext == lower_ext) return row.kind;
    return "other";
}

}  // namespace venno
