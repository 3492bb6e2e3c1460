// Any bytes through the image codecs: decoding never fails unsafely, and
// what decodes survives resizing and a PNG round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kernel/image.h"

using namespace venno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A smaller pixel limit than the program's keeps each run fast; the
    // limit itself is checked the same way.
    auto image = decode_image(bytes, 1u << 20);
    if (!image) return 0;
    if (image->width <= 0 || image->height <= 0 ||
        image->rgba.size() != std::size_t(image->width) * std::size_t(image->height) * 4)
        std::abort();
    for (auto filter : {ResizeFilter::Area, ResizeFilter::Smooth}) {
        Image small = resize_image(*image, 7, 5, filter);
        if (small.rgba.size() != 7u * 5u * 4u) std::abort();
    }
    auto png = encode_png(*image);
    if (!png) std::abort();
    auto again = decode_image(*png, 1u << 20);
    if (!again || again->rgba != image->rgba) std::abort();
    return 0;
}
