#pragma once
// Colours of a cover image: a lively main colour, a second one that differs
// clearly from it and a dark one for backgrounds, as "#rrggbb" texts.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/guarded.h"
#include "kernel/image.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

using Palette = std::array<std::string, 3>;  // main, second, dark

// Remote and local covers are read only up to this size.
inline constexpr std::size_t kMaxCoverBytes = 8u << 20;

// A colour bucket's mean (0-255 per channel) and how much it counts.
struct ScoredColor {
    std::array<float, 3> mean{};
    float score = 0;
};

// Pixels that fell into one cell of the 16 x 16 x 16 RGB grid.
struct ColorBucket {
    std::uint32_t count = 0;
    std::array<float, 3> sums{};
};

ScoredColor score_bucket(const ColorBucket& bucket);

// Highest score first; equal scores keep their incoming order.
void palette_sort(std::vector<ScoredColor>& entries);

// Each channel clamped to 0-255 and cut to an integer.
std::string color_hex(const std::array<float, 3>& rgb);

// The analysed thumbnail's size: the image scaled to fit 32 x 32 (small
// images grow), each side rounded and at least 1.
std::pair<int, int> palette_thumb_size(int width, int height);

// The three colours of a decoded image.
Palette palette_of(const Image& image);

// The cover's bytes from a data: URL, an https:// address or an absolute path.
Result<std::string> load_cover(std::string_view url);

// GET with the cover's own limits (8 s, no user agent, 8 MiB read at most);
// the scheme is checked by load_cover, so tests can reach a local server
// (and give a loaded machine more time).
inline constexpr std::chrono::milliseconds kCoverFetchLimit{8'000};
Result<std::string> fetch_cover(std::string_view url, std::chrono::milliseconds limit = kCoverFetchLimit);

// Results by address; emptied before an insertion once it holds 201.
using PaletteCache = Guarded<std::map<std::string, Palette, std::less<>>>;

PaletteCache& palette_cache();

Result<Palette> cover_palette(std::string_view url, PaletteCache& cache);

}  // namespace venno
