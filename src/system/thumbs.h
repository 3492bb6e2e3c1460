#pragma once
// Pictures of files and applications as PNG data URLs: a file's own image
// scaled down, else the desktop's cached thumbnail, else its type's icon;
// an application's icon from its desktop entry.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/guarded.h"

namespace venno {

inline constexpr int kDefaultThumbSide = 64;
inline constexpr int kAppIconSide = 48;

// The requested side: 64 when absent, then held to 16..256.
int thumb_side(std::optional<std::int64_t> size);

// "data:image/png;base64," and the PNG's Base64.
std::string png_data_url(std::string_view png);

// The file's picture fitted into side x side as a data URL, or nothing.
// "shell:" names have no item here.
std::optional<std::string> file_thumbnail(std::string_view path, int side);

inline constexpr std::size_t kIconCacheLimit = 401;

// Applications' icons as data URLs: only successes are kept, and the cache
// is emptied once it holds 401 entries.
class IconCache {
public:
    // The application's icon at 48 px, from the cache or the OS layer;
    // nothing when it has none.
    std::optional<std::string> app_icon(std::string_view id);

    std::optional<std::string> get(std::string_view id) const;
    void put(std::string_view id, std::string url);
    std::size_t size() const;

private:
    Guarded<std::map<std::string, std::string, std::less<>>> icons_;
};

// The OS layer: each runs in a blocking job, never on the main thread.
namespace thumbs_os {
std::optional<std::string> file_png(std::string_view path, int side);
std::optional<std::string> app_icon_png(std::string_view id, int side);
}  // namespace thumbs_os

}  // namespace venno
