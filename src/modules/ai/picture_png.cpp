// Re-encodes a picture as PNG for providers that do not take BMP. The codec
// is compiled in here with private linkage so it cannot clash with another
// copy elsewhere in the program.
#include <memory>
#include <string>

#include "modules/ai/attachments.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace venno {

Result<std::string> picture_as_png(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return fail("image too large");
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &width,
                              &height, &channels, 0),
        stbi_image_free);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        return fail(std::string("no se pudo decodificar la imagen: ") + (reason != nullptr ? reason : "desconocido"));
    }
    std::string png;
    auto sink = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    if (stbi_write_png_to_func(sink, &png, width, height, channels, pixels.get(), width * channels) == 0)
        return fail("no se pudo codificar la imagen como PNG");
    return png;
}

}  // namespace venno
