#pragma once
// Saving what chat replies carry into Downloads/"Venno AI": one generated
// file, a project packed as a ZIP archive, or a download of an https link.
// Names are cleaned and never replace an existing file.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/files.h"
#include "kernel/json.h"
#include "kernel/result.h"

namespace venno {

inline constexpr std::size_t kGeneratedMaxBytes = 50u * 1024 * 1024;
inline constexpr std::size_t kDownloadMaxBytes = 100u * 1024 * 1024;
inline constexpr std::size_t kSavedNameChars = 120;
inline constexpr NameCounters kSavedNameCounters{2, 998};
inline constexpr std::size_t kProjectMaxFiles = 500;

// One file of a project archive.
struct ProjectFile {
    std::string path;     // relative, "/" or "\" between folders
    std::string content;  // written as UTF-8
};
Result<ProjectFile> read_project_file(const json& v);

// Downloads joined with "Venno AI", created with its parents. Refused when
// no Downloads folder is known.
Result<std::filesystem::path> ai_downloads_dir();

// A file or path segment cleaned for saving (120 characters).
std::string safe_file_name(std::string_view name);

// The entry name of a project path: "\" as "/", empty, "." and ".."
// segments dropped, each segment cleaned; empty when nothing is left.
std::string project_entry_name(std::string_view path);

// "name" cleaned, every trailing ".zip" removed, ".zip" appended.
std::string project_archive_name(std::string_view name);

// The ZIP archive of the files, in memory; the writer's text on failure.
Result<std::string> project_zip(const std::vector<ProjectFile>& files);

Result<std::filesystem::path> save_generated(std::string_view name, const std::optional<std::string>& text,
                                             const std::optional<std::string>& base64);
Result<std::filesystem::path> save_project_zip(std::string_view name, const std::vector<ProjectFile>& files);
Result<std::filesystem::path> fetch_to_downloads(std::string_view url, const std::optional<std::string>& name);

}  // namespace venno
