#pragma once
// The self-updater: the channel's feed, SemVer comparison, the package's
// download with progress, its minisign (Ed25519) signature and the atomic
// replacement of the running executable. The feed is our own JSON:
//   {version, notes, pub_date (RFC 3339),
//    platforms: {"linux-x86_64": {url, signature (the .minisig text)}}}
// Portable logic here; updater_linux.cpp holds the file and process side.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

inline constexpr std::string_view kNoUpdate = "No hay actualización";
inline constexpr std::string_view kCheckFailed = "No se pudo comprobar: ";
inline constexpr std::string_view kBadSignature = "Firma no válida: ";

// "beta" and "developer" as written; anything else is "stable".
std::string_view update_channel(std::string_view channel);

// scheme://host[:port] of the configured feed address, or VENNO_UPDATES_URL
// when it is set (tests serve feeds on 127.0.0.1).
Result<std::string> update_host(std::string_view configured_endpoint);

// host + "/island/updates/" + channel + "/latest.json".
std::string update_feed_url(std::string_view host, std::string_view channel);

// "2025-05-01T09:30:00Z" -> "2025-05-01 9:30:00.0 +00:00:00".
Result<std::string> format_feed_date(std::string_view rfc3339);

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;  // dot-separated pre-release identifiers
};

Result<SemVer> parse_semver(std::string_view text);
// Precedence: <0, 0 or >0. Build metadata does not count.
int compare_semver(const SemVer& a, const SemVer& b);

struct UpdateOffer {
    std::string version;
    std::string notes;
    std::string date;  // formatted, empty when the feed has none
    std::string url;
    std::string signature;  // .minisig text
};

// The offer of a feed document for this platform, or none when the feed has
// no package for it or its version is not newer than `current`.
Result<std::optional<UpdateOffer>> read_feed(std::string_view body, std::string_view current,
                                             std::string_view platform);

// Fetches and reads the feed.
Result<std::optional<UpdateOffer>> fetch_update(const std::string& feed_url, std::string_view current);

// UpdateInfo for the page.
json update_info(std::string_view current, const std::optional<UpdateOffer>& offer);

// A minisign public key: "Ed", 8-byte key id, 32-byte Ed25519 key.
struct MinisignKey {
    std::array<unsigned char, 8> id{};
    std::array<unsigned char, 32> key{};
};

// From the Base64 of a minisign public-key file (comment line and key line).
Result<MinisignKey> read_public_key(std::string_view base64_file);

// Checks a package against a .minisig text: algorithm "Ed" (plain) or "ED"
// (BLAKE2b-512 prehashed), the key id, the signature, the global signature
// over the trusted comment, and that the trusted comment names exactly this
// version ("version:X.Y.Z"): the feed is unsigned, so without it an older
// signed package could be offered as a newer one. Errors begin with
// kBadSignature.
Result<void> verify_package(const MinisignKey& key, std::string_view signature_text, std::string_view package,
                            std::string_view version);

struct UpdateProgress {
    std::uint64_t bytes = 0;
    std::optional<std::uint64_t> total;
};
json to_json_value(const UpdateProgress& progress);

inline constexpr std::uint64_t kMaxPackageBytes = 512ull << 20;

// Downloads url piece by piece into `write`, calling progress after each
// piece with the running count. A failure status answers
// "Download request failed with status: N".
Result<void> download_package(const std::string& url, const std::function<Result<void>(std::string_view)>& write,
                              const std::function<void(const UpdateProgress&)>& progress);

// ---- OS side (updater_linux.cpp) -----------------------------------------

// "linux-x86_64" and its kin: the feed's key for this build.
std::string_view update_platform();

// The file behind /proc/self/exe.
Result<std::filesystem::path> running_executable();

// The arguments the process was started with, argv[0] included.
std::vector<std::string> own_arguments();

// Downloads the offer into the empty file fd and checks it against its
// signature (the file mapped, not read into memory).
Result<void> download_verified(const UpdateOffer& offer, const MinisignKey& key, int fd,
                               const std::function<void(const UpdateProgress&)>& progress);

// Downloads the offer beside `target` into a private temporary sibling,
// verifies it and renames it over target (mode copied, flushed). Any failure
// leaves target as it was and removes the sibling.
Result<void> install_package(const UpdateOffer& offer, const MinisignKey& key, const std::filesystem::path& target,
                             const std::function<void(const UpdateProgress&)>& progress);

// Replaces the process with path and args; returns only on failure.
Result<void> exec_program(const std::filesystem::path& path, const std::vector<std::string>& args);

}  // namespace venno
