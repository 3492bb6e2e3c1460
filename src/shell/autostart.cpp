/*
 * Builds and reads the autostart desktop entry. quote_exec_arg escapes the executable path in two
 * layers. autostart_entry writes the entry around it with the autostart flag. entry_is_active
 * judges an existing entry from its main group only. is_development_build walks up from the
 * executable looking for this project's CMake cache.
 */
#include "shell/autostart.h"

#include "kernel/ascii.h"
#include "kernel/files.h"
#include "shell/config.h"

namespace venno {
namespace {

// The project name the top-level CMakeLists.txt gives, as its build trees'
// caches record it.
constexpr std::string_view kCMakeProject = VENNO_CMAKE_PROJECT;
// Far above any real cache; a larger file is no cache of ours.
constexpr std::size_t kMaxCMakeCache = 8u << 20;

}  // namespace

std::string quote_exec_arg(std::string_view arg) {
    // Reserved characters force quoting; inside quotes ", `, $ and \ take a
    // backslash. The entry's own string escaping then doubles every backslash.
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    // An empty argument is quoted so it still counts as one argument. "%" is doubled whether or
    // not quotes follow.
    bool needs_quotes = arg.empty() || arg.find_first_of(reserved) != std::string_view::npos;
    for (char c : arg) {
        if (c == '%') {
            quoted += "%%";
            continue;
        }
        if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        quoted += c;
    }
    if (needs_quotes) quoted = "\"" + quoted + "\"";
    // Worked example: a$b is quoted and escaped to "a\$b", and this pass doubles the backslash,
    // giving "a\\$b".
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string autostart_entry(std::string_view executable) {
    const AppConfig& config = app_config();
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + std::string(config.product_name) + "\n";
    text += "Exec=" + quote_exec_arg(executable) + " " + std::string(kAutostartArg) + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

bool entry_is_active(std::string_view text) {
    bool in_main_group = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = trim_ascii(text.substr(0, end));
        // The last line counts even without a trailing newline.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // A header decides whether the keys after it count. Hidden=true under any other group
        // leaves the entry active.
        if (line.starts_with('[')) {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim_ascii(line.substr(0, eq)), value = trim_ascii(line.substr(eq + 1));
        // Values are compared exactly after trimming, so Hidden=True does not deactivate.
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return true;
}

bool is_own_cmake_cache(std::string_view text) {
    // One line per entry: NAME:TYPE=VALUE.
    constexpr std::string_view kKey = "CMAKE_PROJECT_NAME:";
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trim_ascii(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Only the first CMAKE_PROJECT_NAME line decides. A cache without one is not this
        // project's.
        if (!line.starts_with(kKey)) continue;
        const std::size_t eq = line.find('=');
        return eq != std::string_view::npos && line.substr(eq + 1) == kCMakeProject;
    }
    return false;
}

bool is_development_build(std::string_view executable) {
    if (executable.empty()) return false;
    const std::filesystem::path path(executable);
    // For /home/u/venno/build/venno, the walk checks build, venno, u, home and then /. A relative
    // path ends when parent_path becomes empty.
    for (auto folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        // Where no cache text comes back, the walk simply moves to the next folder up.
        auto cache = read_whole_file(folder / "CMakeCache.txt", kMaxCMakeCache);
        if (cache && is_own_cmake_cache(*cache)) return true;
        // The parent of "/" is "/" itself, so the loop would never end without this.
        if (folder == folder.parent_path()) break;  // the root
    }
    return false;
}

}  // namespace venno
