// Thumbnails without a display: the file's own picture, the desktop's
// thumbnail cache, and pictures that must never be decoded.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "kernel/base64.h"
#include "kernel/image.h"
#include "support/call.h"
#include "support/scratch.h"
#include "system/thumbs.h"

namespace venno {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

Image solid(int w, int h, std::uint8_t red) {
    Image image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 255)};
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i] = red;
    return image;
}

// Turns the command's PNG data URL back into pixels; any other shape of answer gives nullopt, so
// the tests can assert on it.
std::optional<Image> decoded(const json& url) {
    if (!url.is_string()) return std::nullopt;
    const std::string text = url;
    if (!text.starts_with("data:image/png;base64,")) return std::nullopt;
    // 22 is the length of the "data:image/png;base64," prefix checked just above.
    auto png = base64_decode(text.substr(22));
    if (!png) return std::nullopt;
    auto image = decode_image(*png);
    if (!image) return std::nullopt;
    return *image;
}

// The bit-reflected CRC-32 with polynomial 0xEDB88320, the checksum PNG puts after each chunk.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only for odd values, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers big-endian, most significant byte first.
void put_be32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// Each case's "size" is the requested side and "want" the expected width: 8 and -5 are raised to
// 16, 1000 is cut to 256, an absent size gives 64, and 100 is kept. The 600 x 300 picture keeps
// its 2:1 shape, so 100 gives 100 x 50.
TEST(FileThumb, SideIsClampedAndThePictureFitsIt) {
    ScratchDir dir;
    testing::write_file(dir / "wide.png", *encode_png(solid(600, 300, 10)));
    struct Case {
        json size;
        int want;
    } cases[] = {{8, 16}, {-5, 16}, {1000, 256}, {nullptr, 64}, {100, 100}};
    for (const auto& c : cases) {
        json args = {{"path", (dir / "wide.png").string()}};
        if (!c.size.is_null()) args["size"] = c.size;
        auto answer = testing::call_command("file_thumb", args);
        ASSERT_TRUE(answer.ok) << answer.error;
        auto image = decoded(answer.value);
        ASSERT_TRUE(image) << c.size;
        EXPECT_EQ(image->width, c.want) << c.size;
        EXPECT_EQ(image->height, c.want / 2) << c.size;
        EXPECT_EQ(image->rgba[0], 10);
    }
    // Calling thumb_side directly with no size gives the same 64 as the case with no "size"
    // argument.
    EXPECT_EQ(thumb_side(std::nullopt), 64);
}

TEST(FileThumb, APictureDeclaringTenGigapixelsIsNeverDecoded) {
    ScratchDir dir;
    std::string png = *encode_png(solid(4, 4, 0));
    // IHDR starts at byte 8: length, "IHDR", width, height ... then its CRC.
    put_be32(png, 16, 100000);
    put_be32(png, 20, 100000);
    // The CRC covers the chunk type and its 13 data bytes (12 to 28), so it sits at 29. Refreshing
    // it leaves the header valid, so only the declared 100000 x 100000 size can cause the refusal.
    put_be32(png, 29, crc32(png.substr(12, 17)));
    testing::write_file(dir / "bomb.png", png);
    auto answer = testing::call_command("file_thumb", {{"path", (dir / "bomb.png").string()}});
    ASSERT_TRUE(answer.ok);
    // A refused picture is a successful call with a null value, not an error.
    EXPECT_EQ(answer.value, nullptr);
}

TEST(FileThumb, ShellNamesMissingFilesAndPipesGiveNull) {
    ScratchDir dir;
    // Opening a FIFO for reading waits for a writer, so a reader that did this would never return.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    for (std::string path :
         {std::string("shell:Downloads"), (dir / "none.png").string(), (dir / "pipe.png").string()}) {
        auto answer = testing::call_command("file_thumb", {{"path", path}});
        ASSERT_TRUE(answer.ok) << path;
        EXPECT_EQ(answer.value, nullptr) << path;
    }
}

// The desktop's cached thumbnail of a file, stamped with a modification time.
void cache_thumbnail(const fs::path& file, const std::string& mtime) {
    GFile* g = g_file_new_for_path(file.c_str());
    char* uri = g_file_get_uri(g);
    // The freedesktop thumbnail cache names each file by the MD5 of its URI. Thumb::URI and
    // Thumb::MTime are the text chunks a reader checks.
    char* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri, -1);
    const fs::path dir = fs::path(std::getenv("XDG_CACHE_HOME")) / "thumbnails" / "normal";
    fs::create_directories(dir);
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 128, 64);
    gdk_pixbuf_fill(pixbuf, 0x4080C0FFu);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, (dir / (std::string(md5) + ".png")).c_str(), "png", nullptr, "tEXt::Thumb::URI",
                                uri, "tEXt::Thumb::MTime", mtime.c_str(), nullptr));
    g_object_unref(pixbuf);
    g_free(md5);
    g_free(uri);
    g_object_unref(g);
}

TEST(FileThumb, CachedThumbnailOnlyWhileItsTimeMatches) {
    ScratchDir dir;
    const fs::path clip = dir / "clip.mp4";
    // The file's contents are not an image, so only the cached thumbnail can produce a picture.
    testing::write_file(clip, "not a picture at all");
    struct stat st {};
    ASSERT_EQ(::stat(clip.c_str(), &st), 0);

    cache_thumbnail(clip, std::to_string(st.st_mtim.tv_sec));
    auto image = decoded(testing::call_command("file_thumb", {{"path", clip.string()}}).value);
    ASSERT_TRUE(image);
    // The 128 x 64 cached picture is scaled to the default side of 64, giving 64 x 32. Its red
    // byte 0x40 comes from the fill colour.
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 32);
    EXPECT_EQ(image->rgba[0], 0x40);

    // This writes over the same cache file, since the URI and therefore the MD5 name are
    // unchanged.
    cache_thumbnail(clip, std::to_string(st.st_mtim.tv_sec - 60));  // made before the file changed
    EXPECT_EQ(testing::call_command("file_thumb", {{"path", clip.string()}}).value, nullptr);
}

}  // namespace
}  // namespace venno
