/*
 * Provides the Linux forms of the terminal's platform helpers: reading HOME, finding pwsh on PATH,
 * and resolving a folder change to a canonical existing folder.
 */
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kernel/process.h"
#include "kernel/unicode.h"
#include "modules/productivity/terminal.h"

namespace venno {

std::optional<std::string> home_folder() {
    const char* home = std::getenv("HOME");
    // A HOME that is not valid UTF-8 is treated as unset.
    if (home == nullptr || !is_valid_utf8(home)) return std::nullopt;
    return std::string(home);
}

bool pwsh_installed() { return find_on_path("pwsh").has_value(); }

Result<std::string> resolve_folder_change(std::string_view folder, std::string_view target,
                                          const std::optional<std::string>& home) {
    namespace fs = std::filesystem;
    fs::path next;
    if (target.empty() || target == "~") {
        // Without a home folder, "" and "~" resolve to the current folder itself.
        next = home.value_or(std::string(folder));
    } else {
        // An absolute target replaces the folder.
        next = fs::path(std::string(folder)) / fs::path(std::string(target));
    }
    std::error_code ec;
    // canonical follows links and removes . and .., so "/a/b/../c" becomes "/a/c" when that folder
    // exists.
    const auto real = fs::canonical(fs::absolute(next, ec), ec);
    // The error text names the target as typed, not the resolved path.
    if (ec || !fs::is_directory(real, ec)) return fail(std::string(kNoSuchFolder) + std::string(target));
    return utf8_lossy(real.string());
}

}  // namespace venno
