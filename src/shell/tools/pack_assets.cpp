// Build step: packs every file of the built front end (and the window icon)
// into one Brotli blob plus a generated C++ table that the executable embeds,
// with the shell's bridge script beside it as text.
//
//   venno_pack_assets <dist dir> <bridge script> <icon png> <output dir>
//
// Outputs are rewritten only when their contents change, and compressed files
// are cached by content hash, so a rebuild with an unchanged front end is
// instant and recompiles nothing.
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& text) {
    std::fprintf(stderr, "pack_assets: %s\n", text.c_str());
    std::exit(1);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_if_changed(const fs::path& path, const std::string& data) {
    std::error_code ec;
    if (fs::exists(path, ec)) {
        if (read_file(path) == data) return;
    }
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out) die("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

std::string sha256(const std::string& data) {
    std::string digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return digest;
}

std::string hex(const std::string& bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    out.pop_back();
    return out;
}

std::string base64(const std::string& bytes) {
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      variant);
    out.pop_back();
    return out;
}

std::string brotli(const std::string& data) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0) size = data.size() + 1024;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        die("brotli compression failed");
    out.resize(size);
    return out;
}

// A C++ string literal holding any bytes.
std::string literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += fmt::format("\\{}", static_cast<char>(c));
        else if (c < 0x20 || c >= 0x7f)
            out += fmt::format("\\{:03o}", c);
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

struct Packed {
    std::string path;  // "/assets/x.js"
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t raw_size = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) die("usage: venno_pack_assets <dist dir> <bridge script> <icon png> <output dir>");
    if (sodium_init() < 0) die("libsodium failed to start");
    const fs::path dist = argv[1], bridge = argv[2], icon = argv[3], out_dir = argv[4];
    for (const fs::path& needed : {dist / "index.html", bridge})
        if (!fs::is_regular_file(needed))
            die(needed.string() + " is missing: build the front end first (cd ui && npm run build)");

    const fs::path cache = out_dir / "cache";
    fs::create_directories(cache);

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dist))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::vector<std::pair<std::string, fs::path>> named;
    for (const auto& file : files) named.emplace_back("/" + fs::relative(file, dist).generic_string(), file);
    std::sort(named.begin(), named.end());  // the table is searched by path

    std::string blob;
    std::vector<Packed> packed;
    std::vector<std::string> script_hashes;
    std::set<std::string> cache_used;
    auto pack = [&](const std::string& data) {
        std::string key = hex(sha256(data)) + ".br";
        cache_used.insert(key);
        std::string compressed;
        if (fs::exists(cache / key))
            compressed = read_file(cache / key);
        else {
            compressed = brotli(data);
            write_if_changed(cache / key, compressed);
        }
        Packed p;
        p.offset = blob.size();
        p.size = compressed.size();
        p.raw_size = data.size();
        blob += compressed;
        return p;
    };

    for (const auto& [path, file] : named) {
        std::string data = read_file(file);
        Packed p = pack(data);
        p.path = path;
        packed.push_back(p);
        if (path.ends_with(".js")) script_hashes.push_back("'sha256-" + base64(sha256(data)) + "'");
    }
    const std::string bridge_script = read_file(bridge);
    std::string icon_png = read_file(icon);
    const std::size_t icon_offset = blob.size();
    blob += icon_png;

    for (const auto& entry : fs::directory_iterator(cache))
        if (!cache_used.contains(entry.path().filename().string())) fs::remove(entry.path());

    const fs::path blob_path = fs::absolute(out_dir / "assets.bin");
    write_if_changed(blob_path, blob);

    std::ostringstream cpp;
    cpp << "// Generated by venno_pack_assets from ui/dist; do not edit.\n";
    cpp << "// blob sha256 " << hex(sha256(blob)) << "\n";
    cpp << "#include \"shell/assets.h\"\n\n";
    cpp << "asm(\".section .rodata\\n\"\n    \".balign 16\\n\"\n    \".global venno_asset_blob\\n\"\n"
        << "    \".hidden venno_asset_blob\\n\"\n    \"venno_asset_blob:\\n\"\n"
        << "    \".incbin \\\"" << blob_path.string() << "\\\"\\n\"\n    \".byte 0\\n\"\n    \".previous\\n\");\n\n";
    cpp << "extern \"C\" const unsigned char venno_asset_blob[];\n\n";
    cpp << "namespace venno {\nnamespace {\n\n";
    cpp << "constexpr PackedAsset kEntries[] = {\n";
    for (const auto& p : packed)
        cpp << fmt::format("    {{{}, {}, {}, {}}},\n", literal(p.path), p.offset, p.size, p.raw_size);
    cpp << "};\n\n";
    cpp << "constexpr std::string_view kScriptHashes[] = {\n";
    for (const auto& h : script_hashes) cpp << "    " << literal(h) << ",\n";
    if (script_hashes.empty()) cpp << "    \"\",\n";
    cpp << "};\n\n}  // namespace\n\n";
    cpp << "const AssetTable& embedded_assets() {\n";
    cpp << "    static const AssetTable table{\n";
    cpp << "        kEntries,\n";
    cpp << "        std::span<const std::string_view>(kScriptHashes, " << script_hashes.size() << "),\n";
    cpp << "        venno_asset_blob,\n";
    cpp << fmt::format("        std::span<const unsigned char>(venno_asset_blob + {}, {}),\n", icon_offset,
                       icon_png.size());
    cpp << "        std::string_view(" << literal(bridge_script) << ", " << bridge_script.size() << "),\n";
    cpp << "    };\n    return table;\n}\n\n}  // namespace venno\n";
    write_if_changed(out_dir / "asset_table.cpp", cpp.str());
    return 0;
}
