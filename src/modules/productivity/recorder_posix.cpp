/*
 * Creates private temporary folders, builds recording names from local time, and names the X
 * display to capture, on POSIX systems. make_private_folder has mkdtemp replace the six trailing
 * X's with a unique suffix and create the folder. local_recording_name passes the current time to
 * local_recording_name_at.
 */
#include <stdlib.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "kernel/files.h"
#include "modules/productivity/recorder.h"

namespace venno {

Result<std::filesystem::path> make_private_folder(const std::filesystem::path& parent, std::string_view prefix) {
    std::error_code ec;
    // The error from create_directories is ignored. If the parent is still missing, mkdtemp fails
    // and its errno becomes the reported error.
    std::filesystem::create_directories(parent, ec);
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp rewrites the trailing XXXXXX inside pattern's own buffer, so the path built from
    // pattern is the folder that was actually created.
    if (::mkdtemp(pattern.data()) == nullptr) return fail(os_error_text(errno));
    return std::filesystem::path(pattern);
}

std::string local_recording_name() { return local_recording_name_at(::time(nullptr)); }

std::string local_recording_name_at(std::int64_t unix_seconds) {
    const auto at = static_cast<time_t>(unix_seconds);
    struct tm local {};
    ::localtime_r(&at, &local);
    // struct tm counts years from 1900 and months from 0, so a tm_mon of 0 becomes month 1.
    return recording_name(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec);
}

// x11grab reads the screen of the display the island runs on.
std::string x_display_name() {
    const char* display = std::getenv("DISPLAY");
    // An unset or empty DISPLAY falls back to ":0".
    return display != nullptr && *display != '\0' ? display : ":0";
}

}  // namespace venno
