// PNG through libpng. libpng reports errors by longjmp, so every C++ object a
// jump could skip is built before setjmp and owned outside the jump's path.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/image_codecs.h"

namespace venno::codec {
namespace {

// Owns the libpng read and info structs. It registers itself as both the error pointer and the io
// pointer, so on_error and on_read reach the same object. If either struct cannot be created,
// `info` stays null, which callers check before calling setjmp.
struct PngRead {
    explicit PngRead(std::string_view bytes) : bytes(bytes) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
        if (png != nullptr) info = png_create_info_struct(png);
        if (info != nullptr) png_set_read_fn(png, this, on_read);
    }
    ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;

    // Keeps libpng's message, then jumps back to the setjmp in decode_png.
    static void on_error(png_structp png, png_const_charp message) {
        static_cast<PngRead*>(png_get_error_ptr(png))->error = message;
        png_longjmp(png, 1);
    }
    // Warnings are ignored. PngWrite reuses this handler.
    static void on_warning(png_structp, png_const_charp) {}
    // A read past the end calls png_error, which jumps out, so a cut file fails instead of reading
    // beyond the view. For example, with 100 bytes, offset 96 and length 8, it fails.
    static void on_read(png_structp png, png_bytep out, png_size_t length) {
        auto* self = static_cast<PngRead*>(png_get_io_ptr(png));
        if (length > self->bytes.size() - self->offset) png_error(png, "datos cortados");
        std::memcpy(out, self->bytes.data() + self->offset, length);
        self->offset += length;
    }

    std::string_view bytes;
    std::size_t offset = 0;
    std::string error;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

std::string png_error_text(const PngRead& r) { return decode_error("PNG: " + r.error); }

// The writing counterpart of PngRead. libpng's output is collected in `out`.
struct PngWrite {
    PngWrite() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, PngRead::on_warning);
        if (png != nullptr) info = png_create_info_struct(png);
        if (info != nullptr) png_set_write_fn(png, this, on_write, nullptr);
    }
    ~PngWrite() { png_destroy_write_struct(&png, &info); }
    PngWrite(const PngWrite&) = delete;
    PngWrite& operator=(const PngWrite&) = delete;

    // No message is kept; encode_png answers with a fixed text.
    static void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
    static void on_write(png_structp png, png_bytep data, png_size_t length) {
        static_cast<PngWrite*>(png_get_io_ptr(png))->out.append(reinterpret_cast<const char*>(data), length);
    }

    std::string out;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

}  // namespace

// The size straight from the header chunk, which must come first; libpng
// checks the rest (and the chunk's CRC) when decoding.
Result<ImageInfo> probe_png(std::string_view bytes) {
    // Reads a big-endian 32-bit value. For example, the bytes 00 00 01 00 give 256.
    auto be32 = [&](std::size_t at) {
        return png_uint_32(std::uint8_t(bytes[at])) << 24 | png_uint_32(std::uint8_t(bytes[at + 1])) << 16 |
               png_uint_32(std::uint8_t(bytes[at + 2])) << 8 | png_uint_32(std::uint8_t(bytes[at + 3]));
    };
    // 33 bytes cover the 8-byte signature, then IHDR's length (at 8), type (at 12), 13 data bytes
    // and CRC. The width is at offset 16 and the height at 20.
    if (bytes.size() < 33 || bytes.substr(12, 4) != "IHDR" || be32(8) != 13)
        return fail(decode_error("PNG: falta la cabecera IHDR"));
    const png_uint_32 width = be32(16), height = be32(20);
    // Bounding both to 2^31-1 keeps the int casts non-negative.
    if (width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) return fail(decode_error("PNG: tamaño no válido"));
    return ImageInfo{ImageFormat::Png, int(width), int(height)};
}

// The pixel buffer and row pointers are built before setjmp, so a jump skips no constructor.
Result<Image> decode_png(std::string_view bytes, const ImageInfo& expected) {
    Image image{expected.width, expected.height,
                std::vector<std::uint8_t>(std::size_t(expected.width) * std::size_t(expected.height) * 4)};
    std::vector<png_bytep> rows(std::size_t(expected.height));
    // Row y starts y * width * 4 bytes into the buffer.
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = image.rgba.data() + y * std::size_t(expected.width) * 4;

    PngRead r(bytes);
    if (r.info == nullptr) return fail(decode_error("PNG: sin memoria"));
    if (setjmp(png_jmpbuf(r.png))) return fail(png_error_text(r));
    png_read_info(r.png, r.info);
    if (png_get_image_width(r.png, r.info) != png_uint_32(expected.width) ||
        png_get_image_height(r.png, r.info) != png_uint_32(expected.height))
        return fail(decode_error("tamaño incoherente"));
    // Everything to 8-bit RGBA: palettes and low bit depths expanded, a tRNS
    // chunk made alpha, 16 bits cut to their high byte, grey copied to RGB.
    // No gamma correction: the samples are used as stored.
    png_set_expand(r.png);
    // Keeps the high byte of each 16-bit sample.
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    // A filler of 0xff is added only where the expanded data has no alpha channel.
    png_set_add_alpha(r.png, 0xff, PNG_FILLER_AFTER);
    // This makes png_read_image run every interlace pass into whole rows.
    png_set_interlace_handling(r.png);
    // Updates the stored info so png_get_rowbytes reflects the transforms above.
    png_read_update_info(r.png, r.info);
    // Guarantees 4 bytes per pixel before writing into `rows`. For example, width 100 must give
    // 400.
    if (png_get_rowbytes(r.png, r.info) != std::size_t(expected.width) * 4)
        return fail(decode_error("PNG: formato de píxel inesperado"));
    png_read_image(r.png, rows.data());
    // Reads the chunks after the image data, so a file cut before its end still fails through
    // on_read.
    png_read_end(r.png, nullptr);
    return image;
}

// Always writes 8-bit RGBA, not interlaced. The row pointers point into the image itself; no copy
// is made.
Result<std::string> encode_png(const Image& image) {
    std::vector<png_bytep> rows(std::size_t(image.height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(image.rgba.data() + y * std::size_t(image.width) * 4);
    PngWrite w;
    if (w.info == nullptr) return fail("No se pudo codificar la imagen PNG");
    // Any libpng error while writing lands here.
    if (setjmp(png_jmpbuf(w.png))) return fail("No se pudo codificar la imagen PNG");
    png_set_IHDR(w.png, w.info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    png_write_image(w.png, rows.data());
    png_write_end(w.png, nullptr);
    return std::move(w.out);
}

}  // namespace venno::codec
