#pragma once
// Whole-file reads and writes for the program's small stores.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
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
Result<void> write_whole_fd(int fd, std::string_view bytes);

// Flushes the folder holding path, so a rename into it survives a crash;
// failures change nothing for the caller.
void sync_parent_folder(const std::filesystem::path& path);

inline constexpr std::string_view kFileTooLarge = "archivo demasiado grande";

inline constexpr std::string_view kNotRegularFile = "no es un archivo normal";

// The whole file. Fails with os_error_text, kNotRegularFile for a pipe, socket
// or device (refused without waiting on it), or kFileTooLarge once more than
// max_bytes have been read (checked while reading).
Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes);

// The size of the file a path leads to (links followed), 0 when it cannot be
// read.
std::uint64_t file_size_or_zero(const std::filesystem::path& path);

// Removes a file when it can; for clearing away partial outputs, where a
// failure has nothing left to report.
void remove_quietly(const std::filesystem::path& path);

// The same for a descriptor already open, read from its position to the end.
Result<std::string> read_whole_fd(int fd, std::size_t max_bytes);

// The same when the caller has just had fstat's answer for the descriptor
// (it saves asking again).
Result<std::string> read_whole_fd(int fd, std::size_t max_bytes, const struct stat& st);

// The bytes of a store's file, nullopt when there is no file, or the error
// when one exists but cannot be read.
Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path, std::size_t max_bytes);

// Permission bits of a file the program creates (before the umask).
using FileMode = unsigned;

// The sibling used while writing: "settings.json" -> "settings.json.tmp".
std::filesystem::path temporary_sibling(const std::filesystem::path& path);

// How the mode given to write_file_atomic applies: filtered by the umask
// like any new file, or exactly (to keep the bits of the file replaced).
enum class ModeRule { Umask, Exact };

// Replaces the file with bytes in one step: writes the sibling NAME.tmp
// (created or truncated), flushes it to disk, then renames it over NAME. A
// reader sees the old file or the new one, never a mix. On failure NAME is
// untouched and the temporary is removed (a full disk keeps no half copy).
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, FileMode mode = 0666,
                               ModeRule rule = ModeRule::Umask);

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

// ---- new files under names that never replace another ----------------------

// A file or path-segment name made safe: bidirectional controls are removed
// (so the name reads as it shows), the characters Windows forbids in
// names (< > : " / \ | ? *) and control characters (C0, DEL, C1) become "_";
// white space, then dots, are trimmed from both ends; at most max_chars
// characters, and at most 240 bytes, are kept; nothing left gives "archivo".
std::string safe_name(std::string_view name, std::size_t max_chars);

// "report.txt", 2 -> "report (2).txt"; the extension starts at the last dot
// (".bashrc" has an empty stem, "notes" an empty extension).
std::string numbered_name(std::string_view name, int counter);

// Moves from to to by a rename that never replaces: false when something
// exists at to (nothing moved).
Result<bool> move_if_missing(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates path with bytes only when nothing of that name exists: the bytes go
// to a private temporary sibling first and are moved in by a rename that
// never replaces; the file has exactly `mode`. False when the name was taken
// (nothing written). A failure leaves nothing behind.
Result<bool> write_if_missing(const std::filesystem::path& path, std::string_view bytes, FileMode mode = 0644);

// The counters tried after the plain name: "name (first).ext" ... "name (last).ext".
struct NameCounters {
    int first = 2;
    int last = 998;
};

inline constexpr std::string_view kNoFreeName = "No hay un nombre libre para el archivo";

// Moves the finished file at from into folder under the cleaned name, or the
// first numbered name that is free at the moment of the move; nothing is
// ever replaced. Answers the path it took; every name taken gives
// kNoFreeName, and on any failure from stays where it was.
Result<std::filesystem::path> move_to_new_name(const std::filesystem::path& from, const std::filesystem::path& folder,
                                               std::string_view name, NameCounters counters);

// Writes bytes into folder under the cleaned name, or the first numbered
// name that is free when the move happens, so writers of the same name at
// the same time never overwrite each other. Answers the path written; every
// name taken gives kNoFreeName.
Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder, std::string_view name,
                                             NameCounters counters, std::string_view bytes);

}  // namespace venno
