// BMP, the format of pictures on the clipboard and of some attachments: a
// strict reader of our own for what Windows writes — core, info and V4/V5
// headers; 1, 4 and 8 bits with a palette; 16, 24 and 32 bits, plain or
// with bit-field masks; rows bottom-up or top-down. Run-length compressed
// files are refused. Every offset and length is checked against the file.
#include <bit>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/image_codecs.h"

namespace venno::codec {
namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;

std::uint32_t le16(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
std::uint32_t le32(std::string_view b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// One colour channel held under a mask: where it sits and how wide it is.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    static Result<Channel> of(std::uint32_t mask) {
        Channel c{mask, 0, 0};
        if (mask == 0) return c;
        c.shift = std::countr_zero(mask);
        c.bits = std::popcount(mask);
        if (c.bits < 32 && (mask >> c.shift) != (std::uint32_t(1) << c.bits) - 1)
            return fail(decode_error("BMP: máscara de color no contigua"));
        return c;
    }
    // The value widened or narrowed to 8 bits; narrow fields repeat their
    // high bits, so full scale stays full scale.
    std::uint8_t read(std::uint32_t pixel) const {
        if (bits == 0) return 0;
        std::uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return std::uint8_t(v >> (bits - 8));
        std::uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | v;
        return std::uint8_t(out >> (((8 + bits - 1) / bits) * bits - 8));
    }
};

struct Layout {
    int width = 0;
    int height = 0;
    bool top_down = false;
    int bits = 0;
    std::uint32_t compression = kRgb;
    std::size_t header_end = 0;  // where masks or the palette begin
    std::size_t pixels = 0;      // offset of the pixel rows
    std::uint32_t colours_used = 0;
    bool core = false;  // 12-byte header: 3-byte palette entries, no masks
    std::uint32_t masks[4] = {0, 0, 0, 0};
    bool has_alpha_mask = false;
};

Result<Layout> read_layout(std::string_view b) {
    if (b.size() < kFileHeader + 12) return fail(decode_error("BMP: cabecera cortada"));
    Layout l;
    l.pixels = le32(b, 10);
    const std::uint32_t header = le32(b, kFileHeader);
    if (header != 12 && header != 40 && header != 52 && header != 56 && header != 108 && header != 124)
        return fail(decode_error("BMP: cabecera de " + std::to_string(header) + " bytes no compatible"));
    if (b.size() < kFileHeader + header) return fail(decode_error("BMP: cabecera cortada"));
    const std::size_t h = kFileHeader;
    std::uint32_t planes = 0;
    if (header == 12) {
        l.core = true;
        l.width = int(le16(b, h + 4));
        l.height = int(le16(b, h + 6));
        planes = le16(b, h + 8);
        l.bits = int(le16(b, h + 10));
    } else {
        l.width = std::int32_t(le32(b, h + 4));
        const std::int32_t height = std::int32_t(le32(b, h + 8));
        if (height == INT32_MIN) return fail(decode_error("BMP: alto no válido"));
        l.top_down = height < 0;
        l.height = height < 0 ? -height : height;
        planes = le16(b, h + 12);
        l.bits = int(le16(b, h + 14));
        l.compression = le32(b, h + 16);
        l.colours_used = le32(b, h + 32);
    }
    if (planes != 1) return fail(decode_error("BMP: número de planos no válido"));
    if (l.width <= 0 || l.height <= 0) return l;  // the caller refuses an empty size
    l.header_end = h + header;
    switch (l.bits) {
        case 1:
        case 4:
        case 8:
        case 24:
            if (l.compression != kRgb) return fail(decode_error("BMP comprimido no compatible"));
            break;
        case 16:
        case 32:
            if (l.compression != kRgb && l.compression != kBitFields && l.compression != kAlphaBitFields)
                return fail(decode_error("BMP comprimido no compatible"));
            break;
        default: return fail(decode_error("BMP de " + std::to_string(l.bits) + " bits no compatible"));
    }
    if (l.compression == kRgb) {
        if (l.bits == 16) l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
        // Plain 32-bit rows are B, G, R and a fourth byte that is alpha when
        // any pixel sets it (see decode_bmp).
        if (l.bits == 32) l.masks[0] = 0xFF0000, l.masks[1] = 0xFF00, l.masks[2] = 0xFF, l.masks[3] = 0xFF000000;
        l.has_alpha_mask = l.bits == 32;
    } else if (header == 40) {
        // The masks follow a plain info header: three, or four with alpha.
        const std::size_t count = l.compression == kAlphaBitFields ? 4 : 3;
        if (b.size() < l.header_end + count * 4) return fail(decode_error("BMP: máscaras cortadas"));
        for (std::size_t i = 0; i < count; ++i) l.masks[i] = le32(b, l.header_end + i * 4);
        l.header_end += count * 4;
        l.has_alpha_mask = count == 4;
    } else {
        // Later headers carry the masks inside: red, green, blue, then alpha
        // from 56 bytes on.
        for (std::size_t i = 0; i < 3; ++i) l.masks[i] = le32(b, h + 40 + i * 4);
        if (header >= 56) l.masks[3] = le32(b, h + 52), l.has_alpha_mask = true;
    }
    return l;
}

}  // namespace

Result<ImageInfo> probe_bmp(std::string_view bytes) {
    Layout l = VENNO_TRY(read_layout(bytes));
    return ImageInfo{ImageFormat::Bmp, l.width, l.height};
}

Result<Image> decode_bmp(std::string_view b, const ImageInfo& info) {
    const Layout l = VENNO_TRY(read_layout(b));
    if (l.width != info.width || l.height != info.height) return fail(decode_error("tamaño incoherente"));

    // The palette: BGR0 entries (BGR for the core header) after the header.
    std::vector<std::uint32_t> palette;
    if (l.bits <= 8) {
        const std::uint32_t most = 1u << l.bits;
        const std::uint32_t count = l.colours_used == 0 ? most : l.colours_used;
        if (count > most) return fail(decode_error("BMP: paleta demasiado larga"));
        const std::size_t entry = l.core ? 3 : 4;
        if (b.size() < l.header_end || (b.size() - l.header_end) / entry < count)
            return fail(decode_error("BMP: paleta cortada"));
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = l.header_end + i * entry;
            palette.push_back(std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
                              std::uint32_t(std::uint8_t(b[at + 1])) << 8 | std::uint32_t(std::uint8_t(b[at])));
        }
    }
    Channel channels[4];
    for (int i = 0; i < 4; ++i) channels[i] = VENNO_TRY(Channel::of(l.masks[i]));

    const std::uint64_t stride = (std::uint64_t(l.width) * std::uint64_t(l.bits) + 31) / 32 * 4;
    if (l.pixels < l.header_end || l.pixels > b.size() || (b.size() - l.pixels) / stride < std::uint64_t(l.height))
        return fail(decode_error("BMP: datos de píxeles cortados"));

    Image image{l.width, l.height, std::vector<std::uint8_t>(std::size_t(l.width) * std::size_t(l.height) * 4)};
    bool any_alpha = false;
    for (int row = 0; row < l.height; ++row) {
        const std::size_t src = l.pixels + std::size_t(stride) * std::size_t(row);
        const int y = l.top_down ? row : l.height - 1 - row;
        std::uint8_t* out = image.rgba.data() + std::size_t(y) * std::size_t(l.width) * 4;
        for (int x = 0; x < l.width; ++x, out += 4) {
            std::uint32_t rgb = 0;
            if (l.bits <= 8) {
                const std::size_t bit = std::size_t(x) * std::size_t(l.bits);
                const std::uint32_t index =
                    (std::uint8_t(b[src + bit / 8]) >> (8 - l.bits - int(bit % 8))) & ((1u << l.bits) - 1);
                rgb = index < palette.size() ? palette[index] : 0;  // beyond the palette: black
            } else if (l.bits == 24) {
                const std::size_t at = src + std::size_t(x) * 3;
                rgb = std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
                      std::uint32_t(std::uint8_t(b[at]));
            } else {
                const std::uint32_t pixel =
                    l.bits == 16 ? le16(b, src + std::size_t(x) * 2) : le32(b, src + std::size_t(x) * 4);
                out[0] = channels[0].read(pixel), out[1] = channels[1].read(pixel), out[2] = channels[2].read(pixel);
                out[3] = l.has_alpha_mask ? channels[3].read(pixel) : 255;
                any_alpha = any_alpha || out[3] != 0;
                continue;
            }
            out[0] = std::uint8_t(rgb >> 16), out[1] = std::uint8_t(rgb >> 8), out[2] = std::uint8_t(rgb);
            out[3] = 255;
        }
    }
    // Most programs leave the fourth byte (or the alpha mask's bits) zero: an
    // image whose every pixel would be invisible is read as opaque.
    if (l.has_alpha_mask && !any_alpha)
        for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

}  // namespace venno::codec
