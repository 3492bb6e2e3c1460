// Re-encodes a picture as PNG for providers that do not take BMP.
#include <string>

#include "kernel/image.h"
#include "modules/ai/attachments.h"

namespace venno {

Result<std::string> picture_as_png(std::string_view bytes) {
    auto image = VENNO_TRY(decode_image(bytes));
    return encode_png(image);
}

}  // namespace venno
