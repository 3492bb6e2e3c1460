#pragma once
// Image codecs shared by every area, on the reference libraries: libpng,
// libjpeg-turbo, giflib and libwebp; BMP with a strict reader of our own.
// Decoded images are 8-bit RGBA, rows top to bottom.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/result.h"

namespace venno {

enum class ImageFormat { Png, Jpeg, Gif, Bmp, WebP };

struct ImageInfo {
    ImageFormat format = ImageFormat::Png;
    int width = 0;
    int height = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// Decoding is refused above this many pixels: a few bytes can declare an
// image that would take gigabytes once decoded. 40 megapixels is well above
// any photo or cover and still a bounded allocation (160 MB as RGBA).
inline constexpr std::uint64_t kMaxImagePixels = 40'000'000;

// The format (from the bytes themselves, never a file name) and the declared
// size, read from the header alone.
Result<ImageInfo> probe_image(std::string_view bytes);

// The whole image (the first frame of an animation). The declared size is
// checked against max_pixels before anything is decoded.
Result<Image> decode_image(std::string_view bytes, std::uint64_t max_pixels = kMaxImagePixels);

enum class ResizeFilter {
    Area,    // each output pixel the average of the source area it covers; exact on flat areas
    Smooth,  // cubic filters, for thumbnails people look at
};

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// width x height scaled by one factor to fit box_width x box_height (smaller
// sizes grow), each side rounded and at least 1.
PixelSize fit_inside(int width, int height, int box_width, int box_height);

// A copy scaled to exactly width x height (both at least 1). Colours are
// weighted by their alpha, so transparent pixels do not bleed into edges.
Image resize_image(const Image& image, int width, int height, ResizeFilter filter = ResizeFilter::Smooth);

// Encoded files as bytes (PNG with libpng's default compression and filters).
Result<std::string> encode_png(const Image& image);
Result<std::string> encode_jpeg(const Image& image, int quality);

}  // namespace venno
