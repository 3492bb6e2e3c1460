#include "kernel/image.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <webp/encode.h>

#include <cstdint>
#include <string>

namespace venno {
namespace {

Image pattern(int w, int h) {
    Image img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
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
    std::size_t size = WebPEncodeLosslessRGBA(img.rgba.data(), img.width, img.height, img.width * 4, &out);
    std::string bytes(reinterpret_cast<char*>(out), size);
    WebPFree(out);
    return bytes;
}

std::string bmp(const Image& img) {
    std::string out;
    stbi_write_bmp_to_func([](void* ctx, void* data, int n) { static_cast<std::string*>(ctx)->append((char*)data, n); },
                           &out, img.width, img.height, 4, img.rgba.data());
    return out;
}

// A PNG signature and header chunk declaring the size, with no pixel data.
std::string png_header(std::uint32_t w, std::uint32_t h) {
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string ihdr = "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(0);
}

// A lossless WebP header declaring the size, with no pixel data.
std::string webp_header(std::uint32_t w, std::uint32_t h) {
    std::uint32_t bits = (w - 1) | ((h - 1) << 14);
    std::string vp8l = std::string("VP8L") + std::string("\x06\x00\x00\x00", 4) + "\x2f" +
                       std::string{char(bits), char(bits >> 8), char(bits >> 16), char(bits >> 24)} + '\0' + '\0';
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
        auto info = probe_image(c.bytes);
        ASSERT_TRUE(info) << c.name << ": " << info.error();
        EXPECT_EQ(info->format, c.format) << c.name;
        auto decoded = decode_image(c.bytes);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        EXPECT_EQ(decoded->width, 5) << c.name;
        EXPECT_EQ(decoded->height, 3) << c.name;
        EXPECT_EQ(decoded->rgba, img.rgba) << c.name;
    }
}

std::string le24(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16)}; }
std::string le32(std::uint32_t v) { return le24(v) + char(v >> 24); }

// An animated WebP container built by hand around lossless frames.
std::string webp_animation(const std::vector<Image>& frames) {
    const int w = frames[0].width, h = frames[0].height;
    std::string body = "WEBP";
    body += "VP8X" + le32(10) + char(0x12) + std::string(3, '\0') + le24(w - 1) + le24(h - 1);  // animation, alpha
    body += "ANIM" + le32(6) + le32(0) + std::string(2, '\0');
    for (const auto& frame : frames) {
        std::string still = webp_lossless(frame);
        std::string chunk = still.substr(12);  // the VP8L chunk without the RIFF header
        std::string anmf = le24(0) + le24(0) + le24(w - 1) + le24(h - 1) + le24(100) + char(0x02) + chunk;
        body += "ANMF" + le32(anmf.size()) + anmf;
        if (anmf.size() % 2) body += '\0';
    }
    return "RIFF" + le32(body.size()) + body;
}

TEST(ImageCodecs, AnimatedWebpGivesItsFirstFrame) {
    Image first = pattern(4, 4);
    Image second = first;
    for (auto& v : second.rgba) v = 255 - v;
    auto decoded = decode_image(webp_animation({first, second}));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, 4);
    EXPECT_EQ(decoded->rgba, first.rgba);
}

TEST(ImageCodecs, JpegAndGifDecode) {
    auto jpeg = decode_image(*encode_jpeg(pattern(16, 8), 90));
    ASSERT_TRUE(jpeg) << jpeg.error();
    EXPECT_EQ(jpeg->width, 16);
    EXPECT_EQ(jpeg->height, 8);

    // One red pixel: a two-colour table and a two-byte LZW stream.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                          ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                          35);
    auto red = decode_image(gif);
    ASSERT_TRUE(red) << red.error();
    EXPECT_EQ(red->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST(ImageCodecs, HugeDeclaredSizesAreRefusedBeforeDecoding) {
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
    auto unknown = decode_image("<html>not an image</html>");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Formato de imagen no reconocido");

    std::string png = *encode_png(pattern(8, 8));
    auto cut = decode_image(png.substr(0, png.size() / 2));
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().starts_with("No se pudo decodificar la imagen (")) << cut.error();

    auto header_only = decode_image(png_header(4, 4));
    EXPECT_FALSE(header_only);
}

TEST(ImageResize, AreaFilterAveragesWholeBlocks) {
    // 4 x 2 of two 2 x 2 blocks: (10,20,30) and (200,100,0).
    Image img{4, 2, {}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (std::uint8_t v : x < 2 ? std::vector<std::uint8_t>{10, 20, 30, 255}
                                        : std::vector<std::uint8_t>{200, 100, 0, 255})
                img.rgba.push_back(v);
    auto half = resize_image(img, 2, 1, ResizeFilter::Area);
    EXPECT_EQ(half.rgba, (std::vector<std::uint8_t>{10, 20, 30, 255, 200, 100, 0, 255}));

    Image dot{1, 1, {7, 8, 9, 255}};
    auto grown = resize_image(dot, 32, 32, ResizeFilter::Area);
    ASSERT_EQ(grown.rgba.size(), 32u * 32u * 4u);
    for (std::size_t i = 0; i < grown.rgba.size(); i += 4)
        ASSERT_EQ(std::vector<std::uint8_t>(grown.rgba.begin() + i, grown.rgba.begin() + i + 4),
                  (std::vector<std::uint8_t>{7, 8, 9, 255}));

    auto smooth = resize_image(pattern(40, 20), 10, 5);
    EXPECT_EQ(smooth.width, 10);
    EXPECT_EQ(smooth.rgba.size(), 10u * 5u * 4u);
}

}  // namespace
}  // namespace venno
