#pragma once
// A file as the front end sees it: path, name, extension, size, time and kind.
// Shared by the file commands and the Downloads listing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/json.h"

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

// "image", "video", ... "folder"; "other" for anything not in the table.
std::string_view file_kind(std::string_view lower_ext, bool is_dir);

// The last component ("" for a root or a path ending in ".."), trailing
// separators ignored; and its extension ("" for none, ".env", "name.").
std::string last_component(std::string_view path);
std::string extension_of(std::string_view name);

// Unix ms of a modification time, 0 before 1970.
std::int64_t unix_ms(std::int64_t seconds, std::int64_t nanos);

FileEntry make_file_entry(std::string_view path, const PathFacts& facts);

// The entry for a path, nothing when its metadata cannot be read.
std::optional<FileEntry> file_entry_from_path(std::string_view path);

// The entry of `name` inside the open folder `dir_fd` whose path is `folder`
// (links followed); nothing when its metadata cannot be read.
std::optional<FileEntry> file_entry_in(int dir_fd, std::string_view folder, std::string_view name);

// The path joined with a name, "/" between unless the path ends with one.
std::string join_entry_path(std::string_view folder, std::string_view name);

}  // namespace venno
