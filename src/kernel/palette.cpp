// Built with -ffp-contract=off: every product and sum below is rounded on its
// own, so the same cover gives the same colours on every build and machine.
#include "kernel/palette.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "kernel/base64.h"
#include "kernel/files.h"
#include "kernel/http.h"

namespace venno {
namespace {

constexpr std::string_view kUnsupported = "Portada no compatible";
constexpr std::string_view kTooLarge = "Portada demasiado grande";
constexpr int kThumbSide = 32;
// An insertion that finds 201 entries clears them all first, so cover_palette keeps the cache at
// 201 entries at most.
constexpr std::size_t kCacheLimit = 201;

// A missing path, a folder or anything else that is not a regular file is refused with the
// unsupported text.
Result<std::string> read_local_cover(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::status(path, ec))) return fail(std::string(kUnsupported));
    // The cap is checked while reading, so a file that grew meanwhile is still refused.
    auto bytes = read_whole_file(path, kMaxCoverBytes);
    // A file over kMaxCoverBytes also gets the unsupported text; any other read error keeps its
    // own text.
    if (!bytes && bytes.error() == kFileTooLarge) return fail(std::string(kUnsupported));
    return bytes;
}

float channel_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return std::sqrt(dr * dr + dg * dg + db * db);
}

}  // namespace

// Needs a count above 0, which palette_of ensures by scoring only filled buckets; lightness and
// saturation follow the HSL formulas on the mean scaled to 0-1.
ScoredColor score_bucket(const ColorBucket& bucket) {
    ScoredColor entry;
    const float count = static_cast<float>(bucket.count);
    for (int c = 0; c < 3; ++c) entry.mean[c] = bucket.sums[c] / count;
    const float max = std::max({entry.mean[0], entry.mean[1], entry.mean[2]}) / 255.0f;
    const float min = std::min({entry.mean[0], entry.mean[1], entry.mean[2]}) / 255.0f;
    const float lightness = (max + min) * 0.5f;
    float saturation = 0.0f;
    if (max != min) saturation = lightness > 0.5f ? (max - min) / (2.0f - max - min) : (max - min) / (max + min);
    // Near black and near white count for little: a cover's lively colour wins.
    const float weight = lightness < 0.12f || lightness > 0.92f ? 0.15f : 1.0f;
    // Example: ten pure red pixels (lightness 0.5, saturation 1) score 12.5, while forty mid-grey
    // ones (saturation 0) score 10, so colour beats a larger grey area.
    entry.score = (saturation + 0.25f) * count * weight;
    return entry;
}

void palette_sort(std::vector<ScoredColor>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ScoredColor& a, const ScoredColor& b) { return a.score > b.score; });
}

// Channels are truncated, not rounded: 127.9 gives "7f" and 300 gives "ff", so each call yields
// "#" followed by six hexadecimal digits.
std::string color_hex(const std::array<float, 3>& rgb) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "#";
    for (float v : rgb) {
        // NaN clamps to 0 as well.
        auto byte = static_cast<unsigned>(v >= 255.0f ? 255.0f : v > 0.0f ? v : 0.0f);
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 15]);
    }
    return out;
}

std::pair<int, int> palette_thumb_size(int width, int height) {
    const auto size = fit_inside(width, height, kThumbSide, kThumbSide);
    return {size.width, size.height};
}

Palette palette_of(const Image& image) {
    const auto [thumb_w, thumb_h] = palette_thumb_size(image.width, image.height);
    const Image thumb = resize_image(image, thumb_w, thumb_h, ResizeFilter::Area);
    const std::size_t pixels = std::size_t(thumb.width) * std::size_t(thumb.height);
    const float n = static_cast<float>(pixels);

    std::array<float, 3> average{};
    std::array<ColorBucket, 16 * 16 * 16> buckets{};
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* px = &thumb.rgba[i * 4];  // alpha is dropped
        for (int c = 0; c < 3; ++c) average[c] += static_cast<float>(px[c]) / n;
        // The top four bits of each channel pick one of the 4096 cells: (200,100,50) gives 12<<8 |
        // 6<<4 | 3 = 3171.
        auto& bucket = buckets[(px[0] >> 4) << 8 | (px[1] >> 4) << 4 | (px[2] >> 4)];
        bucket.count += 1;
        for (int c = 0; c < 3; ++c) bucket.sums[c] += static_cast<float>(px[c]);
    }

    std::vector<ScoredColor> entries;
    for (const auto& bucket : buckets)
        if (bucket.count > 0) entries.push_back(score_bucket(bucket));
    palette_sort(entries);

    const std::array<float, 3> main = entries.empty() ? average : entries.front().mean;
    std::array<float, 3> second = average;
    // Second is the highest-scored bucket more than 70 away from main. Main itself is 0 away, and
    // (200,100,120) is exactly 70 from (200,100,50), so it is too close. If no bucket is far
    // enough, second stays the average.
    for (const auto& entry : entries)
        if (channel_distance(entry.mean, main) > 70.0f) {
            second = entry.mean;
            break;
        }
    std::array<float, 3> dark{};
    // Dark is mostly a dimmed main with a little of the average: main (200,100,50) with average
    // (100,100,100) gives (64,36,22), "#402416".
    for (int c = 0; c < 3; ++c) dark[c] = main[c] * 0.28f + average[c] * 0.08f;
    return {color_hex(main), color_hex(second), color_hex(dark)};
}

Result<std::string> fetch_cover(std::string_view url, std::chrono::milliseconds limit) {
    // A client of its own: shorter time limit and no program user agent.
    HttpRequest request = HttpRequest::get(std::string(url)).time_limit(limit);
    request.user_agent = false;
    request.max_body = kMaxCoverBytes;
    auto response = HttpClient{}.send(request);
    if (!response) {
        // Only a body over max_body gets the cover's size text; any other failure keeps the
        // client's message.
        if (response.error().too_large) return fail(std::string(kTooLarge));
        return fail(response.error().message);
    }
    return std::move(response->body);
}

Result<std::string> load_cover(std::string_view url) {
    if (url.starts_with("data:")) {
        auto marker = url.find(";base64,", 5);
        if (marker != std::string_view::npos) {
            // The payload is whatever follows the 8-character ";base64," marker; the media type
            // before it is not checked.
            auto bytes = base64_decode(url.substr(marker + 8));
            if (!bytes) return fail("Base64 no válido");
            return std::move(*bytes);
        }
    } else if (url.starts_with("https://")) {
        return fetch_cover(url);
    } else if (url.starts_with('/')) {
        return read_local_cover(std::filesystem::path(url));
    }
    return fail(std::string(kUnsupported));
}

PaletteCache& palette_cache() {
    static PaletteCache cache;
    return cache;
}

// The lock is held for the lookup and for the insertion, but not while loading and decoding. Two
// calls for the same uncached address may therefore both do the work, and the later insertion
// wins.
Result<Palette> cover_palette(std::string_view url, PaletteCache& cache) {
    auto cached = cache.with_locked([&](const auto& entries) -> std::optional<Palette> {
        if (auto it = entries.find(url); it != entries.end()) return it->second;
        return std::nullopt;
    });
    if (cached) return *cached;
    // A failed load or decode returns its error at once and nothing is cached, so a later call
    // tries again.
    const std::string bytes = VENNO_TRY(load_cover(url));
    const Image image = VENNO_TRY(decode_image(bytes));
    Palette palette = palette_of(image);
    cache.with_locked([&](auto& entries) {
        if (entries.size() >= kCacheLimit) entries.clear();
        entries.insert_or_assign(std::string(url), palette);
    });
    return palette;
}

}  // namespace venno
