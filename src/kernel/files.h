#pragma once
// Whole-file reads and writes for the program's small stores.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/result.h"

namespace venno {

// The system's message for an errno value followed by " (os error N)", the
// form every file error takes when it reaches the front end.
std::string os_error_text(int err);

// Writes every byte to the descriptor, retrying after interruptions.
Result<void> write_all(int fd, std::string_view bytes);

// Flushes the folder holding path, so a rename into it survives a crash;
// failures change nothing for the caller.
void sync_parent_folder(const std::filesystem::path& path);

inline constexpr std::string_view kFileTooLarge = "archivo demasiado grande";

// The whole file. Fails with os_error_text, or kFileTooLarge once more than
// max_bytes have been read (checked while reading).
Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes);

// The bytes of a store's file, nullopt when there is no file, or the error
// when one exists but cannot be read.
Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path, std::size_t max_bytes);

// Permission bits of a file the program creates (before the umask).
using FileMode = unsigned;

// The sibling used while writing: "settings.json" -> "settings.json.tmp".
std::filesystem::path temporary_sibling(const std::filesystem::path& path);

// Replaces the file with bytes in one step: writes the sibling NAME.tmp
// (created or truncated), flushes it to disk, then renames it over NAME. A
// reader sees the old file or the new one, never a mix. On failure NAME is
// untouched; a NAME.tmp left by a failed rename stays until the next write.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, FileMode mode = 0666);

// Keeps a file that could not be read as NAME.corrupt (replacing an older
// one, so the newest stays) so that nothing written afterwards erases it.
Result<void> keep_aside_as_corrupt(const std::filesystem::path& path);

// A store's file that exists but could not be used. found() keeps it aside at
// once; if that fails, before_write() tries again and refuses the write until
// it succeeds, so the user's file is never overwritten.
struct CorruptFileGuard {
    std::optional<std::filesystem::path> pending;

    void found(const std::filesystem::path& path);
    Result<void> before_write();
};

}  // namespace venno
