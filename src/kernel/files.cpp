#include "kernel/files.h"

// The portable part: names and the corrupt-file rule. The system calls are
// in files_posix.cpp.
#include <system_error>

namespace venno {
namespace {

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    auto out = path;
    out += suffix;
    return out;
}

}  // namespace

Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path, std::size_t max_bytes) {
    auto bytes = read_whole_file(path, max_bytes);
    if (bytes) return std::optional<std::string>(std::move(*bytes));
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path, ec);
    // The error_code is set for a missing path too; the type tells them apart.
    if (status.type() == std::filesystem::file_type::not_found) return std::optional<std::string>();
    return fail(bytes.error());
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path) { return with_suffix(path, ".tmp"); }

void CorruptFileGuard::found(const std::filesystem::path& path) {
    pending.reset();
    if (!keep_aside_as_corrupt(path)) pending = path;
}

Result<void> CorruptFileGuard::before_write() {
    if (!pending) return {};
    VENNO_TRY(keep_aside_as_corrupt(*pending));
    pending.reset();
    return {};
}

}  // namespace venno
