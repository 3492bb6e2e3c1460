/*
 * Orders file entries: folders before files, then by the lower-cased name.
 */
#include "system/desktop_files.h"

#include <algorithm>
#include <utility>

#include "kernel/unicode.h"

namespace venno {

// Each lower-cased key is computed once per entry rather than in every comparison, and the stable
// sort keeps the input order of entries with equal keys.
void sort_entries(std::vector<FileEntry>& entries) {
    std::vector<std::pair<std::string, FileEntry>> keyed;
    keyed.reserve(entries.size());
    for (auto& e : entries) keyed.emplace_back(unicode_lower(e.name), std::move(e));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.is_dir != b.second.is_dir) return a.second.is_dir;
        return a.first < b.first;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].second);
}

}  // namespace venno
