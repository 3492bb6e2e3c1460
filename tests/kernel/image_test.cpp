/*
 * Tests the image codecs and the resizer on bytes built in the test: PNG and JPEG from the
 * module's own encoders, WebP from libwebp or hand-made RIFF chunks, BMP from the Bmp helper and
 * GIF from giflib. Decoding is checked pixel for pixel against RGBA vectors, probing against the
 * format found, and refusals against their exact Spanish error texts, each wrapped in a common
 * prefix. Header-only PNG and WebP files declare huge sizes, so the size limit must act before any
 * pixels are decoded. The resize tests check the area filter's averaging and its weighting by
 * alpha.
 */
#include "kernel/image.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <cstdint>
#include <string>

namespace venno {
namespace {

Image pattern(int w, int h) {
    // Pixels are row-major RGBA, four bytes each, so the buffer holds w * h * 4 bytes.
    Image img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    // Each channel wraps at 256 so neighbours differ; pixel 7 gets R 259 mod 256 = 3, G 642 mod
    // 256 = 130, B 248, fully opaque.
    for (int i = 0; i < w * h; ++i) {
        img.rgba[i * 4 + 0] = std::uint8_t(i * 37);
        img.rgba[i * 4 + 1] = std::uint8_t(i * 91 + 5);
        img.rgba[i * 4 + 2] = std::uint8_t(255 - i);
        img.rgba[i * 4 + 3] = 255;
    }
    return img;
}

std::string webp_lossless(const Image& img) {
    std::uint8_t* out = nullptr;
    // libwebp allocates the output, which is copied into a string and freed with WebPFree; rows
    // are width * 4 bytes apart.
    std::size_t size = WebPEncodeLosslessRGBA(img.rgba.data(), img.width, img.height, img.width * 4, &out);
    std::string bytes(reinterpret_cast<char*>(out), size);
    WebPFree(out);
    return bytes;
}

// Little-endian fields for BMP and RIFF: le16(40) gives bytes 40, 0, and le32 appends the top byte
// to le24's three.
std::string le16(std::uint32_t v) { return {char(v), char(v >> 8)}; }
std::string le24(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16)}; }
std::string le32(std::uint32_t v) { return le24(v) + char(v >> 24); }

// A BMP file around the given rows (bottom-up unless height < 0). `after` is
// what follows the info header (a 40-byte header's masks, a palette); masks
// inside a V4/V5 header are `inner`.
struct Bmp {
    // The defaults describe a 2 x 2, 24-bit, uncompressed, bottom-up image with a 40-byte header;
    // each case overrides only what it tests.
    std::uint32_t header = 40;
    std::int32_t width = 2, height = 2;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::string after{};
    std::string rows{};
    std::uint32_t colours_used = 0;
    std::vector<std::uint32_t> inner{};
    std::uint16_t planes = 1;

    std::string file() const {
        std::string info;
        // A 12-byte core header has 16-bit width and height and no compression or palette count
        // fields.
        if (header == 12) {
            info = le32(12) + le16(width) + le16(height) + le16(planes) + le16(bits);
        } else {
            // The image size field records rows.size() as given, whether or not it fits the
            // declared dimensions.
            info = le32(header) + le32(width) + le32(height) + le16(planes) + le16(bits) + le32(compression) +
                   le32(rows.size()) + le32(2835) + le32(2835) + le32(colours_used) + le32(0);
            for (auto m : inner) info += le32(m);
            // Resizing pads a V4 or V5 header with zeros after the masks up to its declared
            // length; for 40 it changes nothing, and for 64 it pads to a size the decoder does not
            // take.
            info.resize(header, '\0');
        }
        // Pixel data starts after the 14-byte file header, the info header and whatever follows
        // it: 14 + 40 = 54 for the defaults.
        const std::uint32_t offset = 14 + info.size() + after.size();
        // The file size field counts the rows as well.
        return "BM" + le32(offset + rows.size()) + le32(0) + le32(offset) + info + after + rows;
    }
};

// Rows of 32-bit B, G, R, A pixels, top-down.
std::string bgra_rows(const Image& img) {
    // Swaps R and B into BMP order and keeps top-down order, which bmp() marks with a negative
    // height; 32-bit rows need no padding.
    std::string rows{};
    for (std::size_t i = 0; i < img.rgba.size(); i += 4)
        rows += {char(img.rgba[i + 2]), char(img.rgba[i + 1]), char(img.rgba[i]), char(img.rgba[i + 3])};
    return rows;
}

std::string bmp(const Image& img) {
    return Bmp{.width = img.width, .height = -img.height, .bits = 32, .rows = bgra_rows(img)}.file();
}

// A PNG signature and header chunk declaring the size, with no pixel data.
std::string png_header(std::uint32_t w, std::uint32_t h) {
    // PNG fields are big-endian, unlike the BMP helpers.
    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string ihdr = "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
    // The header chunk is 13 bytes long and its CRC field is zero.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(0);
}

// A lossless WebP header declaring the size, with no pixel data.
std::string webp_header(std::uint32_t w, std::uint32_t h) {
    // Width minus one fills the low 14 bits and height minus one starts at bit 14, so 16384 x
    // 16384 packs as 16383 | 16383 << 14.
    std::uint32_t bits = (w - 1) | ((h - 1) << 14);
    std::string vp8l = std::string("VP8L") + std::string("\x06\x00\x00\x00", 4) + "\x2f" +
                       std::string{char(bits), char(bits >> 8), char(bits >> 16), char(bits >> 24)} + '\0' + '\0';
    // The RIFF size counts the four bytes of WEBP plus the VP8L chunk.
    std::uint32_t riff = 4 + vp8l.size();
    return "RIFF" + std::string{char(riff), char(riff >> 8), char(riff >> 16), char(riff >> 24)} + "WEBP" + vp8l;
}

TEST(ImageCodecs, LosslessFormatsDecodeToTheSamePixels) {
    const Image img = pattern(5, 3);
    struct Case {
        const char* name;
        std::string bytes;
        ImageFormat format;
    };
    const Case cases[] = {
        {"png", *encode_png(img), ImageFormat::Png},
        {"webp", webp_lossless(img), ImageFormat::WebP},
        {"bmp", bmp(img), ImageFormat::Bmp},
    };
    for (const auto& c : cases) {
        // Probing must name the format from the bytes before decode_image is tried.
        auto info = probe_image(c.bytes);
        ASSERT_TRUE(info) << c.name << ": " << info.error();
        EXPECT_EQ(info->format, c.format) << c.name;
        auto decoded = decode_image(c.bytes);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        EXPECT_EQ(decoded->width, 5) << c.name;
        EXPECT_EQ(decoded->height, 3) << c.name;
        // Lossless formats must give back the pattern's exact bytes.
        EXPECT_EQ(decoded->rgba, img.rgba) << c.name;
    }
}

// An animated WebP container built by hand around lossless frames.
std::string webp_animation(const std::vector<Image>& frames) {
    // The canvas takes the first frame's size; every frame is placed at 0, 0 at that size.
    const int w = frames[0].width, h = frames[0].height;
    std::string body = "WEBP";
    // Canvas width and height are stored minus one, in 24 bits each.
    body += "VP8X" + le32(10) + char(0x12) + std::string(3, '\0') + le24(w - 1) + le24(h - 1);  // animation, alpha
    body += "ANIM" + le32(6) + le32(0) + std::string(2, '\0');
    for (const auto& frame : frames) {
        std::string still = webp_lossless(frame);
        std::string chunk = still.substr(12);  // the VP8L chunk without the RIFF header
        // Each frame: offsets 0, 0, size minus one, duration 100, then the flag byte and the
        // frame's VP8L chunk.
        std::string anmf = le24(0) + le24(0) + le24(w - 1) + le24(h - 1) + le24(100) + char(0x02) + chunk;
        body += "ANMF" + le32(anmf.size()) + anmf;
        // RIFF chunks are padded to an even length; the size field written above excludes the pad
        // byte.
        if (anmf.size() % 2) body += '\0';
    }
    return "RIFF" + le32(body.size()) + body;
}

TEST(ImageCodecs, AnimatedWebpGivesItsFirstFrame) {
    Image first = pattern(4, 4);
    Image second = first;
    // Inverting every byte, alpha too, makes the second frame differ everywhere, so decoding the
    // wrong frame shows.
    for (auto& v : second.rgba) v = 255 - v;
    auto decoded = decode_image(webp_animation({first, second}));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, 4);
    EXPECT_EQ(decoded->rgba, first.rgba);
}

TEST(ImageCodecs, JpegAndGifDecode) {
    // JPEG is lossy, so only the size is checked.
    auto jpeg = decode_image(*encode_jpeg(pattern(16, 8), 90));
    ASSERT_TRUE(jpeg) << jpeg.error();
    EXPECT_EQ(jpeg->width, 16);
    EXPECT_EQ(jpeg->height, 8);

    // One red pixel: a two-colour table and a two-byte LZW stream.
    const std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
        35);
    auto red = decode_image(gif);
    ASSERT_TRUE(red) << red.error();
    EXPECT_EQ(red->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

// Red, green / blue, white: the picture every BMP case below holds.
const std::vector<std::uint8_t> kFourColours = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

TEST(ImageCodecs, BmpVariantsWindowsWrites) {
    // A row of two 24-bit pixels takes 6 bytes and is padded by two to a multiple of four.
    const std::string pad2("\0\0", 2);
    // 24-bit rows: B, G, R per pixel, each row padded to four bytes.
    const std::string top24 = std::string("\0\0\xff\0\xff\0", 6) + pad2;
    const std::string bottom24 = std::string("\xff\0\0\xff\xff\xff", 6) + pad2;
    const std::string palette4 =
        std::string("\0\0\xff\0\0\xff\0\0\xff\0\0\0\xff\xff\xff\0", 16);  // red green blue white
    struct Case {
        const char* name;
        Bmp bmp;
        std::vector<std::uint8_t> expected = kFourColours;
    };
    // Bottom-up files store the bottom row first, and height -2 switches to top-down order. In the
    // 32-bit case without masks the fourth byte is ignored and pixels come out opaque, while the
    // V5 masks take alpha from it. The 8-bit case sets colours_used to 4, so 16 palette bytes
    // suffice; the 4-bit case pads its palette with 48 zero bytes to 16 entries; the 1-bit palette
    // holds two entries.
    const Case cases[] = {
        {"24-bit bottom-up", {.rows = bottom24 + top24}},
        {"24-bit top-down", {.height = -2, .rows = top24 + bottom24}},
        {"core header", {.header = 12, .rows = bottom24 + top24}},
        {"32-bit, fourth byte unused: opaque",
         {.bits = 32, .rows = std::string("\xff\0\0\0\xff\xff\xff\0\0\0\xff\0\0\xff\0\0", 16)}},
        {"32-bit V5 with alpha",
         {.header = 124,
          .bits = 32,
          .compression = 3,
          .rows = std::string("\xff\0\0\x80\xff\xff\xff\x40\0\0\xff\xff\0\xff\0\x01", 16),
          .inner = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
         {255, 0, 0, 255, 0, 255, 0, 1, 0, 0, 255, 128, 255, 255, 255, 64}},
        {"16-bit 5-6-5 masks after the header",
         {.bits = 16,
          .compression = 3,
          .after = le32(0xF800) + le32(0x07E0) + le32(0x001F),
          .rows = le16(0x001F) + le16(0xFFFF) + le16(0xF800) + le16(0x07E0)}},
        {"16-bit plain 5-5-5", {.bits = 16, .rows = le16(0x001F) + le16(0x7FFF) + le16(0x7C00) + le16(0x03E0)}},
        {"8-bit palette of four",
         {.bits = 8, .after = palette4, .rows = std::string("\x02\x03\0\0\0\x01\0\0", 8), .colours_used = 4}},
        {"4-bit palette",
         {.bits = 4, .after = palette4 + std::string(48, '\0'), .rows = std::string("\x23\0\0\0\x01\0\0\0", 8)}},
        {"1-bit palette",
         {.bits = 1, .after = std::string("\0\0\0\0\xff\xff\xff\0", 8), .rows = std::string("\x40\0\0\0\x80\0\0\0", 8)},
         {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
    };
    // Every variant must decode to the same 2 x 2 picture.
    for (const auto& c : cases) {
        auto decoded = decode_image(c.bmp.file());
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        EXPECT_EQ(decoded->width, 2) << c.name;
        EXPECT_EQ(decoded->height, 2) << c.name;
        EXPECT_EQ(decoded->rgba, c.expected) << c.name;
    }
}

TEST(ImageCodecs, BrokenBmpsAreRefusedWithTheirReason) {
    // 16 bytes are exactly the two padded 24-bit rows of the default 2 x 2 image.
    const std::string rows24 = std::string(16, '\x7f');
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    // The run-length case gives a full 1024-byte palette so only the compression is at fault. Rows
    // one byte short and a height of 100000 both leave too few pixel bytes; the 8-bit palette of
    // 20 bytes falls short of the 256 entries a zero colours_used implies; INT32_MIN has no
    // positive counterpart in 32 bits; the cut header stops 30 bytes in, inside the info header.
    const Case cases[] = {
        {"run-length compressed",
         Bmp{.bits = 8, .compression = 1, .after = std::string(1024, '\0'), .rows = rows24}.file(),
         "BMP comprimido no compatible"},
        {"rows cut short", Bmp{.rows = rows24.substr(0, 15)}.file(), "BMP: datos de píxeles cortados"},
        {"rows declared beyond the file", Bmp{.height = 100000, .rows = rows24}.file(),
         "BMP: datos de píxeles cortados"},
        {"palette longer than the depth allows",
         Bmp{.bits = 1, .after = std::string(12, '\0'), .rows = rows24, .colours_used = 3}.file(),
         "BMP: paleta demasiado larga"},
        {"palette cut short", Bmp{.bits = 8, .after = std::string(20, '\0'), .rows = rows24}.file(),
         "BMP: paleta cortada"},
        {"two planes", Bmp{.rows = rows24, .planes = 2}.file(), "BMP: número de planos no válido"},
        {"unknown header", Bmp{.header = 64, .rows = rows24}.file(), "BMP: cabecera de 64 bytes no compatible"},
        {"2-bit pixels", Bmp{.bits = 2, .rows = rows24}.file(), "BMP de 2 bits no compatible"},
        {"split mask",
         Bmp{.bits = 16, .compression = 3, .after = le32(0xF00F) + le32(0x0F00) + le32(0x00F0), .rows = rows24}.file(),
         "BMP: máscara de color no contigua"},
        {"empty", Bmp{.width = 0, .rows = rows24}.file(), "tamaño vacío"},
        {"header cut short", Bmp{.rows = rows24}.file().substr(0, 30), "BMP: cabecera cortada"},
        {"lowest height", Bmp{.height = INT32_MIN, .rows = rows24}.file(), "BMP: alto no válido"},
    };
    for (const auto& c : cases) {
        auto r = decode_image(c.bytes);
        ASSERT_FALSE(r) << c.name;
        // Every refusal shares the same prefix, with the reason in parentheses.
        EXPECT_EQ(r.error(), "No se pudo decodificar la imagen (" + c.reason + ")") << c.name;
    }
}

// A GIF written with giflib: one frame of `rows` (palette indices) at
// (left, top) on a screen, with a transparent index and optional interlacing.
std::string gif_file(int screen_w, int screen_h, int left, int top, const std::vector<std::vector<GifPixelType>>& rows,
                     bool interlaced, int transparent) {
    std::string out;
    int error = 0;
    // giflib calls this writer for each chunk of output; it appends to the string passed as
    // UserData and reports all n bytes written.
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int n) {
            static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(data), std::size_t(n));
            return n;
        },
        &error);
    // Index 0 is black, 1 red, 2 green, 3 blue; the rows pick from these.
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screen_w, screen_h, 2, 0, map);
    // The graphics control block carries the transparent index; -1 leaves none.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, transparent};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    const int w = int(rows[0].size()), h = int(rows.size());
    EGifPutImageDesc(gif, left, top, w, h, interlaced, nullptr);
    std::vector<int> order;
    // Interlaced rows are stored in four passes, every 8th from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1, so nine rows go out as 0, 8, 4, 2, 6, 1, 3, 5, 7.
    if (interlaced) {
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < h; y += step) order.push_back(y);
    } else {
        for (int y = 0; y < h; ++y) order.push_back(y);
    }
    // Lines go out in storage order, so the decoder must undo the interlacing to match the plain
    // case.
    for (int y : order) EGifPutLine(gif, const_cast<GifPixelType*>(rows[std::size_t(y)].data()), w);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

TEST(ImageCodecs, GifFirstFrameOnItsScreen) {
    // Nine interlaced rows cycling red, green, blue with index 0 transparent
    // in the first column, placed at (1, 1) on a 3 x 12 screen: the frame's
    // last column falls off the screen's edge.
    std::vector<std::vector<GifPixelType>> rows;
    // Frame column 0 is transparent index 0, columns 1 and 2 carry the row's colour, and column 3
    // is red.
    for (int y = 0; y < 9; ++y) rows.push_back({0, GifPixelType(1 + y % 3), GifPixelType(1 + y % 3), 1});
    for (bool interlaced : {false, true}) {
        auto decoded = decode_image(gif_file(3, 12, 1, 1, rows, interlaced, 0));
        ASSERT_TRUE(decoded) << decoded.error();
        ASSERT_EQ(decoded->width, 3);
        ASSERT_EQ(decoded->height, 12);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 3; ++x) {
                const std::uint8_t* px = decoded->rgba.data() + (y * 3 + x) * 4;
                std::vector<std::uint8_t> want{0, 0, 0, 0};  // outside the frame, or transparent
                // The frame starts at x = 1, so screen x = 1 is its transparent column and x = 2
                // its first coloured one, while its last two columns fall off the 3-wide screen;
                // screen rows 1 to 9 hold frame row y - 1, cycling red, green, blue.
                if (y >= 1 && y <= 9 && x == 2) {
                    const int colour = (y - 1) % 3;
                    want = {std::uint8_t(colour == 0 ? 255 : 0), std::uint8_t(colour == 1 ? 255 : 0),
                            std::uint8_t(colour == 2 ? 255 : 0), 255};
                }
                EXPECT_EQ(std::vector<std::uint8_t>(px, px + 4), want) << interlaced << " " << x << "," << y;
            }
    }
    // A frame declared far larger than its screen is bounded like an image.
    auto huge = decode_image(gif_file(2, 2, 0, 0, {std::vector<GifPixelType>(60000, 1)}, false, -1), 50000);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), "Imagen demasiado grande (60000 x 1 píxeles)");
}

TEST(ImageCodecs, HugeDeclaredSizesAreRefusedBeforeDecoding) {
    // Both headers declare about 64 million and 268 million pixels; probing still succeeds, so the
    // size is read from the header and refused before any decoding.
    for (const auto& bytes : {png_header(8000, 8000), webp_header(16384, 16384)}) {
        auto info = probe_image(bytes);
        ASSERT_TRUE(info) << info.error();
        auto r = decode_image(bytes);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("Imagen demasiado grande (")) << r.error();
    }
    // The limit is the caller's to choose.
    auto small = decode_image(*encode_png(pattern(10, 10)), 99);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error(), "Imagen demasiado grande (10 x 10 píxeles)");
    EXPECT_TRUE(decode_image(*encode_png(pattern(10, 10)), 100));
}

TEST(ImageCodecs, UnknownAndBrokenBytesAreErrors) {
    // Bytes matching no known format get their own message, without the decode prefix.
    auto unknown = decode_image("<html>not an image</html>");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Formato de imagen no reconocido");

    // Cut files are refused, not shown half drawn.
    for (const std::string& whole : {*encode_png(pattern(8, 8)), *encode_jpeg(pattern(64, 64), 90)}) {
        // Halving keeps the header, so the failure comes from the missing data and carries the
        // decode prefix.
        auto cut = decode_image(whole.substr(0, whole.size() / 2));
        ASSERT_FALSE(cut);
        EXPECT_TRUE(cut.error().starts_with("No se pudo decodificar la imagen (")) << cut.error();
    }

    // A valid header with no image data must fail as well.
    auto header_only = decode_image(png_header(4, 4));
    EXPECT_FALSE(header_only);
}

TEST(ImageResize, AreaFilterAveragesWholeBlocks) {
    // 4 x 2 of two 2 x 2 blocks: (10,20,30) and (200,100,0).
    Image img{4, 2, {}};
    // Built row by row, left half one colour, right half the other.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (std::uint8_t v :
                 x < 2 ? std::vector<std::uint8_t>{10, 20, 30, 255} : std::vector<std::uint8_t>{200, 100, 0, 255})
                img.rgba.push_back(v);
    // Halving each side averages each 2 x 2 block, and a block of one colour keeps that colour.
    auto half = resize_image(img, 2, 1, ResizeFilter::Area);
    EXPECT_EQ(half.rgba, (std::vector<std::uint8_t>{10, 20, 30, 255, 200, 100, 0, 255}));

    Image dot{1, 1, {7, 8, 9, 255}};
    // Enlarging one pixel by area gives 1024 copies of it.
    auto grown = resize_image(dot, 32, 32, ResizeFilter::Area);
    ASSERT_EQ(grown.rgba.size(), 32u * 32u * 4u);
    for (std::size_t i = 0; i < grown.rgba.size(); i += 4)
        ASSERT_EQ(std::vector<std::uint8_t>(grown.rgba.begin() + i, grown.rgba.begin() + i + 4),
                  (std::vector<std::uint8_t>{7, 8, 9, 255}));

    // A transparent pixel's colour does not bleed into its neighbour's.
    Image edge{2, 1, {255, 0, 0, 0, 0, 0, 255, 255}};
    // Red has alpha 0 and blue 255; colour is weighted by alpha, so red adds nothing, and alpha
    // averages to 127.5, which comes out as 128.
    EXPECT_EQ(resize_image(edge, 1, 1, ResizeFilter::Area).rgba, (std::vector<std::uint8_t>{0, 0, 255, 128}));

    // Without a filter argument the default filter is used; only the output size is checked.
    auto smooth = resize_image(pattern(40, 20), 10, 5);
    EXPECT_EQ(smooth.width, 10);
    EXPECT_EQ(smooth.rgba.size(), 10u * 5u * 4u);
}

}  // namespace
}  // namespace venno
