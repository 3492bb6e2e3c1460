// WebP through libwebp: still images directly, animations through the
// demuxer's frame composer (first frame only).
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "kernel/image_codecs.h"

namespace venno::codec {
namespace {

// libwebp takes unsigned bytes; this reinterprets the view's data without copying it.
const uint8_t* webp_bytes(std::string_view b) { return reinterpret_cast<const uint8_t*>(b.data()); }

}  // namespace

Result<ImageInfo> probe_webp(std::string_view bytes) {
    ImageInfo info{ImageFormat::WebP, 0, 0};
    // The width and height from the header are written straight into `info`.
    if (!WebPGetInfo(webp_bytes(bytes), bytes.size(), &info.width, &info.height))
        return fail(decode_error("cabecera WebP no válida"));
    return info;
}

Result<Image> decode_webp(std::string_view bytes, const ImageInfo& info) {
    // Used only to tell a still image from an animation.
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(webp_bytes(bytes), bytes.size(), &features) != VP8_STATUS_OK)
        return fail(decode_error("WebP dañado"));
    Image image{info.width, info.height, {}};
    image.rgba.resize(std::size_t(info.width) * std::size_t(info.height) * 4);
    if (!features.has_animation) {
        const int stride = info.width * 4;
        // Decodes straight into the buffer sized from the probe, 4 bytes per pixel per row. A null
        // result is reported as corrupt data.
        if (WebPDecodeRGBAInto(webp_bytes(bytes), bytes.size(), image.rgba.data(), image.rgba.size(), stride) ==
            nullptr)
            return fail(decode_error("WebP dañado"));
        return image;
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return fail(decode_error("WebP no compatible"));
    // Composed frames come out as RGBA, matching the still-image path.
    options.color_mode = MODE_RGBA;
    WebPData data{webp_bytes(bytes), bytes.size()};
    std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                               WebPAnimDecoderDelete);
    WebPAnimInfo anim;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &anim)) return fail(decode_error("WebP dañado"));
    // Checking the canvas against the probe makes the memcpy below exactly one canvas in size.
    if (int(anim.canvas_width) != info.width || int(anim.canvas_height) != info.height)
        return fail(decode_error("tamaño incoherente"));
    uint8_t* frame = nullptr;
    int timestamp = 0;
    // The first call yields the first frame composed onto the canvas. The decoder owns that buffer
    // and frees it with itself, so it is copied before returning.
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) return fail(decode_error("WebP dañado"));
    std::memcpy(image.rgba.data(), frame, image.rgba.size());
    return image;
}

}  // namespace venno::codec
