#pragma once
// The front end carried inside the executable: every file of ui/dist stored
// Brotli-compressed in one blob, looked up by path and decompressed afresh on
// every request. The table itself is generated at build time.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace venno {

struct PackedAsset {
    std::string_view path;  // "/index.html", "/assets/index-abc.js"
    std::size_t offset;     // into the blob
    std::size_t size;       // compressed bytes
    std::size_t raw_size;   // bytes once decompressed
};

struct AssetTable {
    std::span<const PackedAsset> entries;             // sorted by path
    std::span<const std::string_view> script_hashes;  // "'sha256-…'" per script asset
    const unsigned char* blob;
    std::span<const unsigned char> window_icon_png;
    // The shell's bridge script as built from ui/src/ipc/bridgeEntry.ts, with
    // a placeholder where each run's token goes.
    std::string_view bridge_script;
};

// The table compiled into this executable.
const AssetTable& embedded_assets();

// The entry for an exact path, or null.
const PackedAsset* find_asset(const AssetTable& table, std::string_view path);

// The file's bytes, decompressed now; nothing for an unknown path or a blob
// that does not decompress to the recorded size.
std::optional<std::string> get_asset(const AssetTable& table, std::string_view path);
std::optional<std::string> get_asset(std::string_view path);

// The path a request names: "/" and "" mean the page itself.
std::string asset_path_for_request(std::string_view request_path);

// Content type by extension; "application/octet-stream" for anything else.
std::string_view content_type_for(std::string_view path);

}  // namespace venno
