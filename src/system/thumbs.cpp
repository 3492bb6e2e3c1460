#include "system/thumbs.h"

#include <algorithm>
#include <map>

#include "kernel/base64.h"
#include "kernel/guarded.h"

namespace venno {
namespace {

Guarded<std::map<std::string, std::string, std::less<>>>& icon_cache() {
    static auto* cache = new Guarded<std::map<std::string, std::string, std::less<>>>;
    return *cache;
}

}  // namespace

int thumb_side(std::optional<std::int64_t> size) {
    return static_cast<int>(std::clamp<std::int64_t>(size.value_or(kDefaultThumbSide), 16, 256));
}

std::string png_data_url(std::string_view png) { return "data:image/png;base64," + base64_encode(png); }

std::optional<std::string> file_thumbnail(std::string_view path, int side) {
    if (path.starts_with("shell:")) return std::nullopt;
    auto png = thumbs_os::file_png(path, side);
    if (!png) return std::nullopt;
    return png_data_url(*png);
}

std::optional<std::string> icon_cache_get(std::string_view id) {
    return icon_cache().with_locked([&](const auto& map) -> std::optional<std::string> {
        auto it = map.find(id);
        if (it == map.end()) return std::nullopt;
        return it->second;
    });
}

void icon_cache_put(std::string_view id, std::string url) {
    icon_cache().with_locked([&](auto& map) {
        if (map.size() >= kIconCacheLimit) map.clear();
        map.insert_or_assign(std::string(id), std::move(url));
    });
}

std::size_t icon_cache_size() {
    return icon_cache().with_locked([](const auto& map) { return map.size(); });
}

void icon_cache_clear() {
    icon_cache().with_locked([](auto& map) { map.clear(); });
}

std::optional<std::string> app_icon(std::string_view id) {
    if (auto hit = icon_cache_get(id)) return hit;
    auto png = thumbs_os::app_icon_png(id, kAppIconSide);
    if (!png) return std::nullopt;
    std::string url = png_data_url(*png);
    icon_cache_put(id, url);
    return url;
}

}  // namespace venno
