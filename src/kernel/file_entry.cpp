/*
 * Builds the record the front end gets for a file or folder. make_file_entry derives the readable
 * name, lowercase extension, kind and modification time in milliseconds from a path and its facts,
 * and file_entry_json writes them under fixed keys. The kind comes from a linear search of an
 * eight-row table of lowercase extensions, and join_entry_path builds a child's path from its
 * folder.
 */
#include "kernel/file_entry.h"

#include <array>
#include <initializer_list>

#include "kernel/unicode.h"

namespace venno {
namespace {

struct KindRow {
    std::string_view kind;
    std::initializer_list<std::string_view> exts;
};

const std::array<KindRow, 8>& kind_table() {
    static const std::array<KindRow, 8> table = {{
        {"image", {"png", "jpg", "jpeg", "gif", "bmp", "svg", "ico", "webp", "avif", "heic"}},
        {"video", {"mp4", "mov", "mkv", "avi", "m4v", "wmv", "webm"}},
        {"audio", {"mp3", "wav", "m4a", "ogg", "aac", "flac", "opus"}},
        {"pdf", {"pdf"}},
        {"text", {"txt", "csv", "log", "xml", "yml", "ini", "srt", "md", "json", "yaml", "toml"}},
        {"code", {"c",   "h",   "rs",  "ts",  "js",  "py",  "cs",  "go",  "rb",   "sh",   "kt",   "tsx",
                  "jsx", "cpp", "php", "css", "ps1", "bat", "sql", "lua", "java", "html", "swift"}},
        {"archive", {"zip", "rar", "tar", "7z", "gz", "xz"}},
        {"doc", {"doc", "xls", "ppt", "odt", "rtf", "docx", "xlsx", "pptx"}},
    }};
    return table;
}

}  // namespace

json file_entry_json(const FileEntry& e) {
    return json{{"path", e.path},    {"name", e.name},         {"ext", e.ext},  {"size", e.size},
                {"isDir", e.is_dir}, {"modified", e.modified}, {"kind", e.kind}};
}

// lower_ext must already be lowercase ("JPG" gives "other"), and the first row listing it wins.
std::string_view file_kind(std::string_view lower_ext, bool is_dir) {
    if (is_dir) return "folder";
    for (const auto& row : kind_table())
        for (auto ext : row.exts)
            if (ext == lower_ext) return row.kind;
    return "other";
}

// Example: "/a/b/./" drops its slash to "/a/b/.", loses "." to "/a/b/", then drops that slash and
// gives "b". A bare "/" leaves an empty name, and "." or ".." also give "".
std::string last_component(std::string_view path) {
    // Trailing separators and "." steps do not count.
    for (;;) {
        while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
        if (path.size() >= 2 && path.ends_with("/.")) {
            path.remove_suffix(1);
            continue;
        }
        break;
    }
    auto cut = path.rfind('/');
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (name == ".." || name == ".") return {};
    return std::string(name);
}

std::string extension_of(std::string_view name) {
    auto dot = name.rfind('.');
    // A dot at 0 is a leading-dot name like ".bashrc", which has no extension; "a.tar.gz" gives
    // "gz" and "a." gives "".
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot + 1));
}

std::int64_t unix_ms(std::int64_t seconds, std::int64_t nanos) {
    // Times before 1970 clamp to 0; otherwise 2 s and 500000000 ns give 2500.
    if (seconds < 0) return 0;
    return seconds * 1000 + nanos / 1'000'000;
}

FileEntry make_file_entry(std::string_view path, const PathFacts& facts) {
    FileEntry e;
    e.path = utf8_lossy(path);
    e.name = utf8_lossy(last_component(path));
    e.ext = unicode_lower(extension_of(e.name));
    e.is_dir = facts.is_dir;
    // A folder always reports size 0, whatever the facts hold.
    e.size = facts.is_dir ? 0 : facts.size;
    e.modified = unix_ms(facts.mtime_s, facts.mtime_ns);
    e.kind = std::string(file_kind(e.ext, e.is_dir));
    return e;
}

std::string join_entry_path(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // Adds a slash only when missing: "/" with "x" gives "/x", and an empty folder also gives
    // "/x".
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

}  // namespace venno
