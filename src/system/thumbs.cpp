/*
 * Turns PNG bytes from the OS layer into base64 data URLs for file thumbnails and application
 * icons. Application icons are also kept in a lock-guarded map: app_icon looks there first and
 * asks thumbs_os only on a miss.
 */
#include "system/thumbs.h"

#include <algorithm>

#include "kernel/base64.h"

namespace venno {

int thumb_side(std::optional<std::int64_t> size) {
    // For example, an absent size gives 64, 1000 gives 256 and -5 gives 16.
    return static_cast<int>(std::clamp<std::int64_t>(size.value_or(kDefaultThumbSide), 16, 256));
}

std::string png_data_url(std::string_view png) { return "data:image/png;base64," + base64_encode(png); }

std::optional<std::string> file_thumbnail(std::string_view path, int side) {
    if (path.starts_with("shell:")) return std::nullopt;
    auto png = thumbs_os::file_png(path, side);
    if (!png) return std::nullopt;
    return png_data_url(*png);
}

std::optional<std::string> IconCache::get(std::string_view id) const {
    return icons_.with_locked([&](const auto& map) -> std::optional<std::string> {
        auto it = map.find(id);
        if (it == map.end()) return std::nullopt;
        return it->second;
    });
}

void IconCache::put(std::string_view id, std::string url) {
    icons_.with_locked([&](auto& map) {
        // A full map is emptied whole rather than trimmed, so its size never passes
        // kIconCacheLimit.
        if (map.size() >= kIconCacheLimit) map.clear();
        map.insert_or_assign(std::string(id), std::move(url));
    });
}

std::size_t IconCache::size() const {
    return icons_.with_locked([](const auto& map) { return map.size(); });
}

std::optional<std::string> IconCache::app_icon(std::string_view id) {
    // get and put lock separately, so two callers that both miss both ask the OS; the later put
    // wins.
    if (auto hit = get(id)) return hit;
    auto png = thumbs_os::app_icon_png(id, kAppIconSide);
    if (!png) return std::nullopt;
    std::string url = png_data_url(*png);
    put(id, url);
    return url;
}

}  // namespace venno
