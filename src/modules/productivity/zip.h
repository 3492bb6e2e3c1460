#pragma once
// Files and folders packed into one deflate ZIP archive, with progress and
// the compression cancel flag.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kernel/result.h"
#include "modules/productivity/media_optimize.h"

namespace venno {

struct ArchiveEntry {
    std::filesystem::path path;
    std::string name;  // inside the archive: relative to the input's folder
    std::uint64_t size = 0;
};

// Every file at or under path, named relative to base. Folder links are
// followed, but never back into a folder on the way down (a loop).
void collect_files(const std::filesystem::path& path, const std::filesystem::path& base,
                   std::vector<ArchiveEntry>& out);

// The deflate level: 0..9, 6 when none is given.
int zip_level(std::optional<std::int64_t> level);

inline constexpr std::uint64_t kZipEntryLimit = 4'294'967'296;  // 4 GiB
inline constexpr std::string_view kZipLargeFile = "Large file option has not been set";

// The job behind compress_zip; blocks, so it runs on the blocking pool.
Result<CompressResult> zip_job(const std::vector<std::string>& paths, std::optional<std::int64_t> level,
                               const std::optional<std::string>& dest_dir);

}  // namespace venno
