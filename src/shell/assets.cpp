/*
 * Serves the front end packed into the executable. find_asset binary-searches the path-sorted
 * entries. get_asset decompresses the found entry's slice of the blob into a buffer of exactly its
 * recorded size. The two request helpers turn a URL path into an asset path and a content type.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace venno {

const PackedAsset* find_asset(const AssetTable& table, std::string_view path) {
    // lower_bound only works because entries are sorted by path. A path not in the table lands on
    // the next larger entry or on end, so the exact comparison below is still needed.
    auto it = std::lower_bound(table.entries.begin(), table.entries.end(), path,
                               [](const PackedAsset& a, std::string_view p) { return a.path < p; });
    if (it == table.entries.end() || it->path != path) return nullptr;
    return &*it;
}

std::optional<std::string> get_asset(const AssetTable& table, std::string_view path) {
    const PackedAsset* asset = find_asset(table, path);
    if (asset == nullptr) return std::nullopt;
    // The output is sized to raw_size before decoding. Output that does not fit makes the call
    // fail, and output shorter than recorded is refused by the check below.
    std::string out(asset->raw_size, '\0');
    std::size_t decoded = out.size();
    auto status = BrotliDecoderDecompress(asset->size, table.blob + asset->offset, &decoded,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset->raw_size) return std::nullopt;
    return out;
}

std::optional<std::string> get_asset(std::string_view path) { return get_asset(embedded_assets(), path); }

std::string asset_path_for_request(std::string_view request_path) {
    // "app.js" becomes "/app.js", while "/app.js" passes through unchanged.
    if (request_path.empty() || request_path == "/") return "/index.html";
    if (request_path.front() != '/') return "/" + std::string(request_path);
    return std::string(request_path);
}

std::string_view content_type_for(std::string_view path) {
    struct Kind {
        std::string_view extension, type;
    };
    static constexpr Kind kinds[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
    };
    // Suffixes are tried in table order and the first match wins. Matching is case-sensitive, so
    // "/logo.PNG" falls through to octet-stream.
    for (const auto& kind : kinds)
        if (path.ends_with(kind.extension)) return kind.type;
    return "application/octet-stream";
}

}  // namespace venno
