#include "kernel/image.h"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

namespace venno {
namespace {

bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

std::optional<ImageFormat> sniff(std::string_view b) {
    if (starts_with(b, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    if (starts_with(b, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
    if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) return ImageFormat::Gif;
    if (starts_with(b, "BM")) return ImageFormat::Bmp;
    if (b.size() >= 12 && starts_with(b, "RIFF") && b.substr(8, 4) == "WEBP") return ImageFormat::WebP;
    return std::nullopt;
}

std::string decoder_error(std::string_view detail) {
    return "No se pudo decodificar la imagen (" + std::string(detail) + ")";
}

const stbi_uc* stb_bytes(std::string_view b) { return reinterpret_cast<const stbi_uc*>(b.data()); }
const uint8_t* webp_bytes(std::string_view b) { return reinterpret_cast<const uint8_t*>(b.data()); }

Result<Image> decode_stb(std::string_view bytes, const ImageInfo& info) {
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(stb_bytes(bytes), static_cast<int>(bytes.size()), &w, &h, &channels, 4),
        stbi_image_free);
    if (!pixels) return fail(decoder_error(stbi_failure_reason()));
    // The decoder must not hand back more than the header promised.
    if (w != info.width || h != info.height) return fail(decoder_error("tamaño incoherente"));
    Image image{w, h, {}};
    image.rgba.assign(pixels.get(), pixels.get() + std::size_t(w) * std::size_t(h) * 4);
    return image;
}

Result<Image> decode_webp(std::string_view bytes, const ImageInfo& info) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(webp_bytes(bytes), bytes.size(), &features) != VP8_STATUS_OK)
        return fail(decoder_error("WebP dañado"));
    Image image{info.width, info.height, {}};
    image.rgba.resize(std::size_t(info.width) * std::size_t(info.height) * 4);
    if (!features.has_animation) {
        const int stride = info.width * 4;
        if (WebPDecodeRGBAInto(webp_bytes(bytes), bytes.size(), image.rgba.data(), image.rgba.size(), stride) ==
            nullptr)
            return fail(decoder_error("WebP dañado"));
        return image;
    }
    // An animation: its first frame, composed on the canvas.
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return fail(decoder_error("WebP no compatible"));
    options.color_mode = MODE_RGBA;
    WebPData data{webp_bytes(bytes), bytes.size()};
    std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                               WebPAnimDecoderDelete);
    WebPAnimInfo anim;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &anim)) return fail(decoder_error("WebP dañado"));
    if (int(anim.canvas_width) != info.width || int(anim.canvas_height) != info.height)
        return fail(decoder_error("tamaño incoherente"));
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) return fail(decoder_error("WebP dañado"));
    std::memcpy(image.rgba.data(), frame, image.rgba.size());
    return image;
}

void append_bytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
}

bool valid(const Image& image) {
    return image.width > 0 && image.height > 0 &&
           image.rgba.size() == std::size_t(image.width) * std::size_t(image.height) * 4;
}

}  // namespace

Result<ImageInfo> probe_image(std::string_view bytes) {
    auto format = sniff(bytes);
    if (!format) return fail("Formato de imagen no reconocido");
    // stb and libwebp take int sizes.
    if (bytes.size() > std::size_t(INT_MAX)) return fail("Imagen demasiado grande");
    ImageInfo info{*format, 0, 0};
    if (*format == ImageFormat::WebP) {
        if (!WebPGetInfo(webp_bytes(bytes), bytes.size(), &info.width, &info.height))
            return fail(decoder_error("cabecera WebP no válida"));
    } else {
        int channels = 0;
        if (!stbi_info_from_memory(stb_bytes(bytes), static_cast<int>(bytes.size()), &info.width, &info.height,
                                   &channels))
            return fail(decoder_error(stbi_failure_reason()));
    }
    if (info.width <= 0 || info.height <= 0) return fail(decoder_error("tamaño vacío"));
    return info;
}

Result<Image> decode_image(std::string_view bytes, std::uint64_t max_pixels) {
    auto info = VENNO_TRY(probe_image(bytes));
    if (std::uint64_t(info.width) * std::uint64_t(info.height) > max_pixels)
        return fail("Imagen demasiado grande (" + std::to_string(info.width) + " x " + std::to_string(info.height) +
                    " píxeles)");
    if (info.format == ImageFormat::WebP) return decode_webp(bytes, info);
    return decode_stb(bytes, info);
}

Image resize_image(const Image& image, int width, int height, ResizeFilter filter) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (valid(image) && width == image.width && height == image.height) return image;
    Image out{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    if (!valid(image)) return out;
    stbir_filter f = filter == ResizeFilter::Area ? STBIR_FILTER_BOX : STBIR_FILTER_DEFAULT;
    stbir_resize_uint8_generic(image.rgba.data(), image.width, image.height, 0, out.rgba.data(), width, height, 0,
                               4, 3, 0, STBIR_EDGE_CLAMP, f, STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

Result<std::string> encode_png(const Image& image) {
    if (!valid(image)) return fail("Imagen vacía");
    std::string out;
    if (!stbi_write_png_to_func(append_bytes, &out, image.width, image.height, 4, image.rgba.data(),
                                image.width * 4))
        return fail("No se pudo codificar la imagen PNG");
    return out;
}

Result<std::string> encode_jpeg(const Image& image, int quality) {
    if (!valid(image)) return fail("Imagen vacía");
    std::string out;
    if (!stbi_write_jpg_to_func(append_bytes, &out, image.width, image.height, 4, image.rgba.data(),
                                std::clamp(quality, 1, 100)))
        return fail("No se pudo codificar la imagen JPEG");
    return out;
}

}  // namespace venno
