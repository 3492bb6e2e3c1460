#pragma once
// One reader per format behind kernel/image.h. Each probe reads the declared
// size from the header alone; each decode is handed the probe's answer,
// already checked against the pixel limit, and must produce exactly that size.
#include <string>
#include <string_view>

#include "kernel/image.h"

namespace venno::codec {

// "No se pudo decodificar la imagen (<detail>)"
std::string decode_error(std::string_view detail);

Result<ImageInfo> probe_png(std::string_view bytes);
Result<Image> decode_png(std::string_view bytes, const ImageInfo& info);
Result<std::string> encode_png(const Image& image);

Result<ImageInfo> probe_jpeg(std::string_view bytes);
Result<Image> decode_jpeg(std::string_view bytes, const ImageInfo& info);
Result<std::string> encode_jpeg(const Image& image, int quality);

// The logical screen's size; the first frame is drawn onto it. A frame
// larger than max_pixels is refused like an image.
Result<ImageInfo> probe_gif(std::string_view bytes);
Result<Image> decode_gif(std::string_view bytes, const ImageInfo& info, std::uint64_t max_pixels);

Result<ImageInfo> probe_bmp(std::string_view bytes);
Result<Image> decode_bmp(std::string_view bytes, const ImageInfo& info);

Result<ImageInfo> probe_webp(std::string_view bytes);
Result<Image> decode_webp(std::string_view bytes, const ImageInfo& info);

}  // namespace venno::codec
