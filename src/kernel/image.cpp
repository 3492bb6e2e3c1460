/*
 * Decodes, resizes and encodes images. probe_image identifies the format from the leading magic
 * bytes, refuses input too large for int offsets, and has that format's codec read the declared
 * size from the header. decode_image runs that probe again, checks width × height against
 * max_pixels before any decoding, and then confirms that the decoded image matches the header.
 * resize_image works in two passes: taps_for builds normalised weight lists for each output column
 * and each output row, a horizontal pass writes doubles into a buffer of output width by source
 * height, and a vertical pass turns that buffer into bytes.
 */
#include "kernel/image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "kernel/image_codecs.h"

namespace venno {
namespace {

// substr clamps to the input's length, so input shorter than the magic compares unequal instead of
// throwing.
bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

std::optional<ImageFormat> sniff(std::string_view b) {
    if (starts_with(b, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    if (starts_with(b, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
    if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) return ImageFormat::Gif;
    if (starts_with(b, "BM")) return ImageFormat::Bmp;
    // The size check must come first: substr(8, 4) throws on input shorter than 8 bytes, and
    // "RIFF" alone does not identify WebP.
    if (b.size() >= 12 && starts_with(b, "RIFF") && b.substr(8, 4) == "WEBP") return ImageFormat::WebP;
    return std::nullopt;
}

// A buffer that disagrees with the stated size fails here. This keeps the pixel loops in
// resize_image and the encoders inside the vector.
bool valid(const Image& image) {
    return image.width > 0 && image.height > 0 &&
           image.rgba.size() == std::size_t(image.width) * std::size_t(image.height) * 4;
}

// Source taps of one output pixel along one axis: first index and weights
// (summing to 1).
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

// Area: the output pixel covers [x, x + 1) / scale of the source; each source
// pixel counts by how much of that span it covers.
Taps area_taps(int out, int src_size, int dst_size) {
    // Example: source 4, output 3, out = 1. Then lo ≈ 1.333 and hi ≈ 2.667, so taps are source
    // pixels 1 and 2, each covering 0.667. After taps_for normalises them, each weight is 0.5.
    const double lo = double(out) * src_size / dst_size;
    const double hi = double(out + 1) * src_size / dst_size;
    Taps taps;
    taps.first = std::clamp(int(std::floor(lo)), 0, src_size - 1);
    // Clamping at taps.first guarantees at least one tap, even when rounding would leave the span
    // empty.
    const int last = std::clamp(int(std::ceil(hi)) - 1, taps.first, src_size - 1);
    for (int s = taps.first; s <= last; ++s)
        taps.weights.push_back(std::max(0.0, std::min(hi, s + 1.0) - std::max(lo, double(s))));
    return taps;
}

// Cubic convolution: Catmull-Rom keeps edges crisp when enlarging; Mitchell
// avoids ringing when shrinking.
double cubic(double x, bool shrinking) {
    // These are the (B, C) parameters of the Mitchell–Netravali family: (1/3, 1/3) is Mitchell and
    // (0, 0.5) is Catmull-Rom.
    const double b = shrinking ? 1.0 / 3 : 0, c = shrinking ? 1.0 / 3 : 0.5;
    x = std::abs(x);
    if (x < 1) return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6;
    return 0;
}

// Smooth: the kernel centred on the output pixel, widened by the shrink
// factor; taps beyond the edge repeat the edge pixel.
Taps cubic_taps(int out, int src_size, int dst_size) {
    const double scale = double(dst_size) / src_size;
    const double stretch = std::min(scale, 1.0);
    // Maps the output pixel's centre into source coordinates. Example: source 4, output 2, out = 0
    // gives scale 0.5, centre 0.5, radius 4, so s runs from -4 to 5 before clamping to 0..3.
    const double centre = (out + 0.5) / scale - 0.5;
    const double radius = 2 / stretch;
    const int from = int(std::floor(centre - radius)), to = int(std::ceil(centre + radius));
    Taps taps;
    taps.first = std::clamp(from, 0, src_size - 1);
    const int last = std::clamp(to, 0, src_size - 1);
    taps.weights.assign(std::size_t(last - taps.first + 1), 0.0);
    // Source indices outside 0..src_size-1 are clamped, so their weights add onto the first or
    // last entry.
    for (int s = from; s <= to; ++s)
        taps.weights[std::size_t(std::clamp(s, 0, src_size - 1) - taps.first)] +=
            cubic((s - centre) * stretch, scale < 1);
    return taps;
}

std::vector<Taps> taps_for(ResizeFilter filter, int src_size, int dst_size) {
    std::vector<Taps> all(static_cast<std::size_t>(dst_size));
    for (int i = 0; i < dst_size; ++i) {
        Taps taps = filter == ResizeFilter::Area ? area_taps(i, src_size, dst_size) : cubic_taps(i, src_size, dst_size);
        double sum = 0;
        for (double w : taps.weights) sum += w;
        // Normalising makes every output pixel's weights sum to 1, so a flat area stays flat. A
        // zero sum is left alone to avoid dividing by zero.
        if (sum != 0)
            for (double& w : taps.weights) w /= sum;
        all[std::size_t(i)] = std::move(taps);
    }
    return all;
}

// After the clamp, adding 0.5 and truncating rounds to the nearest byte; 254.6 becomes 255.
std::uint8_t to_byte(double v) { return std::uint8_t(std::clamp(v, 0.0, 255.0) + 0.5); }

}  // namespace

namespace codec {
std::string decode_error(std::string_view detail) {
    return "No se pudo decodificar la imagen (" + std::string(detail) + ")";
}
}  // namespace codec

Result<ImageInfo> probe_image(std::string_view bytes) {
    auto format = sniff(bytes);
    if (!format) return fail("Formato de imagen no reconocido");
    // The decoders' own size and offset arithmetic stays within int.
    if (bytes.size() > std::size_t(INT_MAX)) return fail("Imagen demasiado grande");
    ImageInfo info = VENNO_TRY([&] {
        switch (*format) {
            case ImageFormat::Png: return codec::probe_png(bytes);
            case ImageFormat::Jpeg: return codec::probe_jpeg(bytes);
            case ImageFormat::Gif: return codec::probe_gif(bytes);
            case ImageFormat::Bmp: return codec::probe_bmp(bytes);
            case ImageFormat::WebP: return codec::probe_webp(bytes);
        }
        return Result<ImageInfo>(fail("Formato de imagen no reconocido"));
    }());
    // A codec may report success with a zero size. Every caller of probe_image, decode_image
    // included, gets this refusal.
    if (info.width <= 0 || info.height <= 0) return fail(codec::decode_error("tamaño vacío"));
    return info;
}

Result<Image> decode_image(std::string_view bytes, std::uint64_t max_pixels) {
    auto info = VENNO_TRY(probe_image(bytes));
    // The product is taken in 64 bits because width × height can overflow int.
    if (std::uint64_t(info.width) * std::uint64_t(info.height) > max_pixels)
        return fail("Imagen demasiado grande (" + std::to_string(info.width) + " x " + std::to_string(info.height) +
                    " píxeles)");
    Image image = VENNO_TRY([&] {
        switch (info.format) {
            case ImageFormat::Png: return codec::decode_png(bytes, info);
            case ImageFormat::Jpeg: return codec::decode_jpeg(bytes, info);
            case ImageFormat::Gif: return codec::decode_gif(bytes, info, max_pixels);
            case ImageFormat::Bmp: return codec::decode_bmp(bytes, info);
            case ImageFormat::WebP: return codec::decode_webp(bytes, info);
        }
        return Result<Image>(fail("Formato de imagen no reconocido"));
    }());
    // A decoder must not hand back anything but what the header promised.
    if (image.width != info.width || image.height != info.height || !valid(image))
        return fail(codec::decode_error("tamaño incoherente"));
    return image;
}

PixelSize fit_inside(int width, int height, int box_width, int box_height) {
    // One factor for both sides keeps the aspect ratio. Example: 4000×3000 into a 200×200 box
    // gives scale 0.05 and a result of 200×150.
    const double scale = std::min(static_cast<double>(box_width) / width, static_cast<double>(box_height) / height);
    auto side = [scale](int n) { return std::max(1, static_cast<int>(std::lround(n * scale))); };
    return {side(width), side(height)};
}

Image resize_image(const Image& image, int width, int height, ResizeFilter filter) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    // When the size is unchanged, the result is a plain copy and no filtering happens.
    if (valid(image) && width == image.width && height == image.height) return image;
    Image out{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    // An invalid source yields a zero-filled image of the requested size.
    if (!valid(image)) return out;

    // If every alpha is 255, premultiplying changes nothing, so both passes use a factor of 1.
    const bool opaque = [&] {
        for (std::size_t i = 3; i < image.rgba.size(); i += 4)
            if (image.rgba[i] != 255) return false;
        return true;
    }();
    const auto columns = taps_for(filter, image.width, width);
    const auto rows = taps_for(filter, image.height, height);

    // Across first, into one row of doubles per source row (colour
    // premultiplied by alpha unless every pixel is opaque).
    const std::size_t across_stride = std::size_t(width) * 4;
    // Holds one row of output width per source row, kept as doubles so the vertical pass sums
    // values that were never rounded.
    std::vector<double> across(across_stride * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* src = image.rgba.data() + std::size_t(y) * std::size_t(image.width) * 4;
        double* dst = across.data() + std::size_t(y) * across_stride;
        for (int x = 0; x < width; ++x) {
            const Taps& taps = columns[std::size_t(x)];
            double sum[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < taps.weights.size(); ++k) {
                const std::uint8_t* px = src + (std::size_t(taps.first) + k) * 4;
                const double w = taps.weights[k];
                const double a = opaque ? 1.0 : px[3] / 255.0;
                sum[0] += w * px[0] * a;
                sum[1] += w * px[1] * a;
                sum[2] += w * px[2] * a;
                // Alpha is summed without being scaled by itself. The vertical pass divides the
                // colour sums by this filtered alpha.
                sum[3] += w * px[3];
            }
            std::copy(sum, sum + 4, dst + std::size_t(x) * 4);
        }
    }
    // Then down, undoing the premultiplication.
    for (int y = 0; y < height; ++y) {
        const Taps& taps = rows[std::size_t(y)];
        std::uint8_t* dst = out.rgba.data() + std::size_t(y) * across_stride;
        for (std::size_t i = 0; i < across_stride; i += 4) {
            double sum[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < taps.weights.size(); ++k) {
                const double* px = across.data() + (std::size_t(taps.first) + k) * across_stride + i;
                for (int c = 0; c < 4; ++c) sum[c] += taps.weights[k] * px[c];
            }
            const double alpha = std::clamp(sum[3], 0.0, 255.0);
            // Where the filtered alpha is zero, the colour is set to zero: a fully transparent
            // pixel comes out black.
            const double unmultiply = opaque ? 1.0 : (alpha > 0 ? 255.0 / alpha : 0.0);
            for (int c = 0; c < 3; ++c) dst[i + std::size_t(c)] = to_byte(sum[c] * unmultiply);
            dst[i + 3] = to_byte(alpha);
        }
    }
    return out;
}

// valid() refuses images whose buffer does not match width × height × 4 before libpng sees them.
Result<std::string> encode_png(const Image& image) {
    if (!valid(image)) return fail("Imagen vacía");
    return codec::encode_png(image);
}

Result<std::string> encode_jpeg(const Image& image, int quality) {
    if (!valid(image)) return fail("Imagen vacía");
    // The quality is clamped, so out-of-range values become 1 or 100 instead of failing.
    return codec::encode_jpeg(image, std::clamp(quality, 1, 100));
}

}  // namespace venno
