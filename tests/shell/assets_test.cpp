/*
 * Checks the asset table built into the program against the UI build output and its lookup
 * helpers: every regular file under ui/dist must be served with identical bytes and no extra
 * entries exist, each script's quoted base64 SHA-256 is listed among the script hashes, unknown
 * paths give nothing, request paths map to table paths, content types follow the extension, and
 * entries with damaged compressed data are refused. The source folder comes from the
 * VENNO_SOURCE_DIR environment variable.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/assets.h"

namespace venno {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path dist_dir() { return fs::path(std::getenv("VENNO_SOURCE_DIR")) / "ui" / "dist"; }

TEST(Assets, EveryBuiltFileIsServedByteForByte) {
    const AssetTable& table = embedded_assets();
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dist_dir())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::string path = "/" + fs::relative(entry.path(), dist_dir()).generic_string();
        auto served = get_asset(table, path);
        ASSERT_TRUE(served.has_value()) << path;
        EXPECT_EQ(*served, read_file(entry.path())) << path;
    }
    // Every file found plus equal counts means the table holds nothing beyond the built files.
    EXPECT_EQ(table.entries.size(), files);
    EXPECT_NE(find_asset(table, "/index.html"), nullptr);
}

TEST(Assets, ScriptHashesAreTheSha256OfEachScript) {
    ASSERT_GE(sodium_init(), 0);
    const AssetTable& table = embedded_assets();
    std::size_t scripts = 0;
    for (const auto& asset : table.entries) {
        if (!asset.path.ends_with(".js")) continue;
        ++scripts;
        std::string body = *get_asset(table, asset.path);
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
        // sodium_base64_ENCODED_LEN counts the terminating zero, so b64 can be read as a C string.
        char b64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
        std::string expected = "'sha256-" + std::string(b64) + "'";
        EXPECT_NE(std::find(table.script_hashes.begin(), table.script_hashes.end(), expected),
                  table.script_hashes.end())
            << asset.path;
        // A 32-byte digest is 44 base64 characters with padding; adding the 8 characters of
        // 'sha256- and the closing quote gives 53.
        EXPECT_EQ(expected.size(), 53u);
    }
    EXPECT_GE(scripts, 1u);
    EXPECT_EQ(table.script_hashes.size(), scripts);
}

TEST(Assets, UnknownPathsAreNotFound) {
    // Lookup is exact: a missing leading slash, another case, a bare folder, a path climbing out
    // of the root and the empty path all miss.
    for (std::string_view path : {"/nope.js", "index.html", "/INDEX.HTML", "/assets", "/../index.html", ""})
        EXPECT_FALSE(get_asset(path).has_value()) << path;
}

TEST(Assets, RequestPathsMapToTablePaths) {
    // Empty and root requests both map to /index.html; a missing leading slash is added.
    EXPECT_EQ(asset_path_for_request(""), "/index.html");
    EXPECT_EQ(asset_path_for_request("/"), "/index.html");
    EXPECT_EQ(asset_path_for_request("/assets/a.js"), "/assets/a.js");
    EXPECT_EQ(asset_path_for_request("assets/a.js"), "/assets/a.js");
}

TEST(Assets, ContentTypeByExtension) {
    struct Case {
        std::string_view path, type;
    } cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/a-1.js", "text/javascript; charset=utf-8"},
        {"/assets/a.css", "text/css; charset=utf-8"},
        {"/f/KaTeX_Main.ttf", "font/ttf"},
        {"/f/KaTeX_Main.woff", "font/woff"},
        {"/f/KaTeX_Main.woff2", "font/woff2"},
        {"/x.svg", "image/svg+xml"},
        {"/README", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

// A damaged entry (wrong recorded size, bad bytes) is refused, not served short.
TEST(Assets, DamagedEntriesAreNotServed) {
    const std::string text = "export const x = 1;\n";
    std::string packed(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    std::size_t size = packed.size();
    // Quality 11 with a 22-bit window; on return size holds the compressed length.
    ASSERT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(packed.data())));
    packed.resize(size);
    // The blob holds the compressed text followed by 8 raw bytes, so entries can point at good
    // data at offset 0 and at bad data at packed.size().
    std::string blob = packed + "garbage!";
    // Fields read as path, offset, packed size and unpacked size: b.js claims one byte more than
    // the text unpacks to, c.js points at the 8 bytes that are not Brotli data.
    const PackedAsset entries[] = {
        {"/a.js", 0, packed.size(), text.size()},
        {"/b.js", 0, packed.size(), text.size() + 1},
        {"/c.js", packed.size(), 8, 8},
    };
    AssetTable table{entries, {}, reinterpret_cast<const unsigned char*>(blob.data()), {}, {}};
    EXPECT_EQ(get_asset(table, "/a.js"), text);
    EXPECT_FALSE(get_asset(table, "/b.js").has_value());
    EXPECT_FALSE(get_asset(table, "/c.js").has_value());
}

}  // namespace
}  // namespace venno
