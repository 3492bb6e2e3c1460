/*
 * Copies an 8-bit RGB or RGBA GdkPixbuf into a tightly packed RGBA Image, reading each row from
 * its rowstride offset and giving three-channel pixels an opaque alpha of 255; any other kind of
 * pixbuf yields nothing.
 */
#include "platform/pixbuf.h"

#include <cstddef>
#include <cstdint>

namespace venno {

std::optional<Image> image_of_pixbuf(const GdkPixbuf* pixbuf) {
    if (pixbuf == nullptr || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return std::nullopt;
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    if (width < 1 || height < 1 || (channels != 3 && channels != 4) || pixels == nullptr) return std::nullopt;
    Image image;
    image.width = width;
    image.height = height;
    // Multiplied in size_t, so large sizes do not overflow int; a 100 by 50 pixbuf needs 100 * 50
    // * 4 = 20000 bytes.
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint8_t* out = image.rgba.data();
    for (int y = 0; y < height; ++y) {
        // Rows may be padded past width * channels; the last row need not be.
        const guchar* in = pixels + static_cast<std::size_t>(y) * stride;
        // The output moves on 4 bytes per pixel with no gaps, while the input moves on by
        // channels; for 3 channels, width 3 and stride 12, nine bytes are read per row and three
        // are skipped.
        for (int x = 0; x < width; ++x, in += channels, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = channels == 4 ? in[3] : 255;
        }
    }
    return image;
}

}  // namespace venno
