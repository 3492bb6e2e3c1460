/*
 * Turns a path and its PathFacts into the FileEntry the front end receives (make_file_entry, with
 * the name, extension and time helpers below), serialises it with file_entry_json, and sorts
 * listings folders first.
 */
#include "system/shell.h"

#include <algorithm>
#include <utility>

#include "kernel/unicode.h"

namespace venno {

json file_entry_json(const FileEntry& e) {
    return json{{"path", e.path}, {"name", e.name},         {"ext", e.ext},  {"size", e.size},
                {"isDir", e.is_dir}, {"modified", e.modified}, {"kind", e.kind}};
}

// "/a/b/./" loses its slash, its ".", then the slash before that, giving "b"; "/" stays "/"
// because of the size > 1 guard, and gives "".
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
    // ".env" has no extension; "name." gives "" and "a.tar.gz" gives "gz".
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot + 1));
}

std::int64_t unix_ms(std::int64_t seconds, std::int64_t nanos) {
    if (seconds < 0) return 0;
    // 1 s and 500000000 ns give 1500 ms.
    return seconds * 1000 + nanos / 1'000'000;
}

FileEntry make_file_entry(std::string_view path, const PathFacts& facts) {
    FileEntry e;
    e.path = utf8_lossy(path);
    e.name = utf8_lossy(last_component(path));
    e.ext = unicode_lower(extension_of(e.name));
    e.is_dir = facts.is_dir;
    e.size = facts.is_dir ? 0 : facts.size;
    e.modified = unix_ms(facts.mtime_s, facts.mtime_ns);
    e.kind = std::string(file_kind(e.ext, e.is_dir));
    return e;
}

void sort_entries(std::vector<FileEntry>& entries) {
    std::vector<std::pair<std::string, FileEntry>> keyed;
    keyed.reserve(entries.size());
    // Each name is lower-cased once rather than in every comparison; the entries stay moved-from
    // until the last loop writes them back.
    for (auto& e : entries) keyed.emplace_back(unicode_lower(e.name), std::move(e));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // Within folders or within files, lower-cased names compare bytewise, and stable_sort
        // keeps equal names in their input order.
        if (a.second.is_dir != b.second.is_dir) return a.second.is_dir;
        return a.first < b.first;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].second);
}

std::string join_entry_path(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

}  // namespace venno
