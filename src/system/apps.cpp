/*
 * Turns app entries and places into JSON, cleans the raw application list, caches it behind a lock
 * for up to kAppListMaxAge, and builds the picker's folder and drive entries. launch checks an id
 * against the cached list before passing it to the OS layer, so an app can be started only after a
 * list has been taken.
 */
#include "system/apps.h"

#include <algorithm>

#include "kernel/paths.h"
#include "kernel/unicode.h"

namespace venno {

json app_entry_json(const AppEntry& e) { return json{{"name", e.name}, {"id", e.id}}; }

json place_json(const Place& p) { return json{{"name", p.name}, {"path", p.path}, {"icon", p.icon}}; }

std::vector<AppEntry> filter_apps(std::vector<AppEntry> raw) {
    std::vector<std::pair<std::string, AppEntry>> kept;
    for (auto& e : raw) {
        if (e.name.empty() || e.id.empty() || e.id.starts_with("http")) continue;
        std::string lower = unicode_lower(e.name);
        // Matching is by substring of the lower-cased name, so any name that contains either word
        // is dropped.
        if (lower.find("uninstall") != std::string::npos || lower.find("desinstal") != std::string::npos) continue;
        kept.emplace_back(std::move(lower), std::move(e));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AppEntry> out;
    for (auto& [key, e] : kept)
        if (out.empty() || out.back().name != e.name) out.push_back(std::move(e));
    return out;
}

std::vector<AppEntry> AppListCache::list(bool refresh, AppClock::time_point now,
                                         const std::function<std::vector<AppEntry>()>& enumerate) {
    if (!refresh) {
        auto hit = state_.with_locked([&](const State& c) -> std::optional<std::vector<AppEntry>> {
            // The age is measured against the caller's now; a now earlier than taken also counts
            // as fresh.
            if (c.taken && now - *c.taken < kAppListMaxAge) return c.list;
            return std::nullopt;
        });
        if (hit) return *hit;
    }
    // Enumerated outside the lock: two callers may both enumerate, the later
    // store wins.
    std::vector<AppEntry> fresh = enumerate();
    state_.with_locked([&](State& c) {
        c.taken = now;
        c.list = fresh;
    });
    return fresh;
}

std::optional<AppEntry> AppListCache::cached(std::string_view id) const {
    return state_.with_locked([&](const State& c) -> std::optional<AppEntry> {
        for (const auto& e : c.list)
            if (e.id == id) return e;
        return std::nullopt;
    });
}

Result<void> AppListCache::launch(std::string_view id) const {
    // The cache's age is not checked here: any id from the last list passes.
    if (!cached(id)) return fail(std::string(kAppNotFound));
    return apps_os::launch(id);
}

Place drive_place(std::string_view label, std::string_view mount_point) {
    Place p;
    // For example, label Data and mount point /mnt/d give Data (/mnt/d).
    p.name = label.empty() ? std::string(mount_point) : std::string(label) + " (" + std::string(mount_point) + ")";
    p.path = std::string(mount_point);
    p.icon = "drive";
    return p;
}

std::vector<Place> known_places() {
    struct Row {
        UserDir dir;
        const char* name;
        const char* icon;
    };
    static constexpr Row kRows[] = {
        {UserDir::Desktop, "Escritorio", "desktop"},     {UserDir::Download, "Descargas", "downloads"},
        {UserDir::Documents, "Documentos", "documents"}, {UserDir::Pictures, "Imágenes", "pictures"},
        {UserDir::Videos, "Vídeos", "videos"},           {UserDir::Music, "Música", "music"},
    };
    std::vector<Place> places;
    for (const auto& row : kRows) {
        auto dir = user_dir(row.dir);
        // Folders the system does not report are left out, as are paths that come out empty.
        if (!dir) continue;
        std::string path = utf8_lossy(dir->string());
        if (path.empty()) continue;
        places.push_back(Place{row.name, std::move(path), row.icon});
    }
    return places;
}

}  // namespace venno
