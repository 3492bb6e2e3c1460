/*
 * Portable helpers for the file layer: size and removal that swallow errors, reading a store file
 * that may be absent, turning raw names into safe ones and numbering them, and moving unreadable
 * store files aside. CorruptFileGuard carries one pending path from found() to before_write(), so
 * a write is refused until that file has been moved away.
 */
#include "kernel/files.h"

// The portable part: names and the corrupt-file rule. The system calls are
// in files_posix.cpp.
#include <system_error>

#include "kernel/unicode.h"

namespace venno {
namespace {

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    auto out = path;
    out += suffix;
    return out;
}

}  // namespace

// Any error, a missing path or a directory included, gives 0, so 0 cannot tell an empty file from
// a failure.
std::uint64_t file_size_or_zero(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The read is tried first and existence is checked only after it fails; symlink_status does not
// follow links, so a dangling link counts as present and its read error is returned.
Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path, std::size_t max_bytes) {
    auto bytes = read_whole_file(path, max_bytes);
    if (bytes) return std::optional<std::string>(std::move(*bytes));
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path, ec);
    // The error_code is set for a missing path too; the type tells them apart.
    if (status.type() == std::filesystem::file_type::not_found) return std::optional<std::string>();
    return fail(bytes.error());
}

std::string safe_name(std::string_view raw, std::size_t max_chars) {
    const std::string visible = without_bidi_controls(raw);
    const std::string_view name = visible;
    std::string cleaned;
    cleaned.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // C1 controls U+0080..U+009F are the two bytes C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < name.size()) {
            unsigned char next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                cleaned.push_back('_');
                ++i;
                continue;
            }
        }
        bool forbidden = c < 0x20 || c == 0x7F ||
                         std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
        cleaned.push_back(forbidden ? '_' : static_cast<char>(c));
    }
    // White space is trimmed before dots, so " .name. " becomes "name"; when nothing is left the
    // fixed fallback name is returned.
    std::string_view view = trim_unicode(cleaned);
    while (!view.empty() && view.front() == '.') view.remove_prefix(1);
    while (!view.empty() && view.back() == '.') view.remove_suffix(1);
    // A name is at most 255 bytes on Linux filesystems: 240 leaves room for
    // a " (N)" counter, whatever the script.
    constexpr std::size_t kMaxNameBytes = 240;
    std::string out(utf8_prefix_bytes(utf8_prefix(view, max_chars), kMaxNameBytes));
    return out.empty() ? std::string("archivo") : out;
}

// Splits at the last dot anywhere, so "a.tar.gz", 3 gives "a.tar (3).gz".
std::string numbered_name(std::string_view name, int counter) {
    auto dot = name.rfind('.');
    std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    return std::string(stem) + " (" + std::to_string(counter) + ")" + std::string(ext);
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path) { return with_suffix(path, ".tmp"); }

// Forgets any earlier pending path, then tries the move at once; only a failed move leaves this
// path pending.
void CorruptFileGuard::found(const std::filesystem::path& path) {
    pending.reset();
    if (!keep_aside_as_corrupt(path)) pending = path;
}

// With nothing pending the write may go ahead; otherwise the move is retried and its error
// returned, the path staying pending until a retry succeeds.
Result<void> CorruptFileGuard::before_write() {
    if (!pending) return {};
    VENNO_TRY(keep_aside_as_corrupt(*pending));
    pending.reset();
    return {};
}

}  // namespace venno
