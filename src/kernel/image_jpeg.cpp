// JPEG through libjpeg-turbo. Errors leave by longjmp, as with libpng; every
// C++ object is built before setjmp. A file that ends early is refused (as a
// cut PNG is) rather than shown half grey; other warnings, such as the stray
// bytes between markers that many encoders leave, are let pass.
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/image_codecs.h"

namespace venno::codec {
namespace {

// A progressive file may repeat scans without end, each one a pass over the
// whole image; real encoders use about ten.
constexpr int kMaxProgressiveScans = 200;

struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};

    static void on_error(j_common_ptr cinfo) {
        auto* self = reinterpret_cast<JpegErrors*>(cinfo->err);
        cinfo->err->format_message(cinfo, self->message);
        std::longjmp(self->jump, 1);
    }
    static void on_message(j_common_ptr cinfo, int level) {
        if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) on_error(cinfo);
    }

    void attach(jpeg_error_mgr*& slot) {
        slot = jpeg_std_error(&manager);
        manager.error_exit = on_error;
        manager.emit_message = on_message;
    }
};

struct JpegRead {
    JpegRead() {
        errors.attach(cinfo.err);
        progress.progress_monitor = on_progress;
    }
    ~JpegRead() { jpeg_destroy_decompress(&cinfo); }
    JpegRead(const JpegRead&) = delete;
    JpegRead& operator=(const JpegRead&) = delete;

    static void on_progress(j_common_ptr common) {
        auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
        if (cinfo->progressive_mode && cinfo->input_scan_number > kMaxProgressiveScans) {
            std::snprintf(reinterpret_cast<JpegErrors*>(common->err)->message, JMSG_LENGTH_MAX,
                          "más de %d pasadas progresivas", kMaxProgressiveScans);
            std::longjmp(reinterpret_cast<JpegErrors*>(common->err)->jump, 1);
        }
    }

    // Called right after setjmp: the source and the header.
    void start(std::string_view bytes) {
        jpeg_create_decompress(&cinfo);
        cinfo.progress = &progress;
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
    }

    JpegErrors errors;
    jpeg_progress_mgr progress{};
    jpeg_decompress_struct cinfo{};
};

struct JpegWrite {
    JpegWrite() { errors.attach(cinfo.err); }
    ~JpegWrite() {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);  // jpeg_mem_dest's, from malloc
    }
    JpegWrite(const JpegWrite&) = delete;
    JpegWrite& operator=(const JpegWrite&) = delete;

    JpegErrors errors;
    jpeg_compress_struct cinfo{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

std::string jpeg_error_text(const JpegErrors& errors) { return decode_error(std::string("JPEG: ") + errors.message); }

}  // namespace

Result<ImageInfo> probe_jpeg(std::string_view bytes) {
    JpegRead r;
    if (setjmp(r.errors.jump)) return fail(jpeg_error_text(r.errors));
    r.start(bytes);
    return ImageInfo{ImageFormat::Jpeg, int(r.cinfo.image_width), int(r.cinfo.image_height)};
}

Result<Image> decode_jpeg(std::string_view bytes, const ImageInfo& expected) {
    Image image{expected.width, expected.height,
                std::vector<std::uint8_t>(std::size_t(expected.width) * std::size_t(expected.height) * 4)};
    JpegRead r;
    if (setjmp(r.errors.jump)) return fail(jpeg_error_text(r.errors));
    r.start(bytes);
    // libjpeg-turbo writes RGBA itself from grey, YCbCr and RGB; CMYK comes
    // out as the four inks (Adobe's files store them inverted) and is turned
    // into RGB below.
    const bool cmyk = r.cinfo.jpeg_color_space == JCS_CMYK || r.cinfo.jpeg_color_space == JCS_YCCK;
    r.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&r.cinfo);
    if (r.cinfo.output_width != JDIMENSION(expected.width) || r.cinfo.output_height != JDIMENSION(expected.height) ||
        r.cinfo.output_components != 4)
        return fail(decode_error("tamaño incoherente"));
    const std::size_t stride = std::size_t(expected.width) * 4;
    while (r.cinfo.output_scanline < r.cinfo.output_height) {
        JSAMPROW row = image.rgba.data() + std::size_t(r.cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&r.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&r.cinfo);
    if (cmyk) {
        const bool inverted = r.cinfo.saw_Adobe_marker;
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            const unsigned k = inverted ? image.rgba[i + 3] : 255u - image.rgba[i + 3];
            for (std::size_t c = 0; c < 3; ++c) {
                const unsigned ink = inverted ? image.rgba[i + c] : 255u - image.rgba[i + c];
                image.rgba[i + c] = std::uint8_t((ink * k + 127) / 255);
            }
            image.rgba[i + 3] = 255;
        }
    }
    return image;
}

Result<std::string> encode_jpeg(const Image& image, int quality) {
    JpegWrite w;
    if (setjmp(w.errors.jump)) return fail("No se pudo codificar la imagen JPEG");
    jpeg_create_compress(&w.cinfo);
    jpeg_mem_dest(&w.cinfo, &w.buffer, &w.size);
    w.cinfo.image_width = JDIMENSION(image.width);
    w.cinfo.image_height = JDIMENSION(image.height);
    w.cinfo.input_components = 4;
    w.cinfo.in_color_space = JCS_EXT_RGBA;  // alpha is dropped
    jpeg_set_defaults(&w.cinfo);
    jpeg_set_quality(&w.cinfo, quality, TRUE);
    jpeg_start_compress(&w.cinfo, TRUE);
    const std::size_t stride = std::size_t(image.width) * 4;
    while (w.cinfo.next_scanline < w.cinfo.image_height) {
        auto row = const_cast<JSAMPROW>(image.rgba.data() + std::size_t(w.cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&w.cinfo, &row, 1);
    }
    jpeg_finish_compress(&w.cinfo);
    return std::string(reinterpret_cast<const char*>(w.buffer), w.size);
}

}  // namespace venno::codec
