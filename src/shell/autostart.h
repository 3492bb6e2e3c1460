#pragma once
// The per-user autostart entry: an XDG autostart desktop file that starts the
// program with "--autostart" when the user's session begins.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "kernel/result.h"
#include "kernel/command.h"

namespace venno {

inline constexpr std::string_view kAutostartArg = "--autostart";

// $XDG_CONFIG_HOME/autostart/es.venno.island.desktop
std::filesystem::path autostart_entry_path();

// The desktop entry that starts `executable` with "--autostart".
std::string autostart_entry(std::string_view executable);

// One argument of an Exec line, quoted by the desktop-entry rules where needed.
std::string quote_exec_arg(std::string_view arg);

// True when a desktop entry's text leaves it active (no Hidden=true and no
// X-GNOME-Autostart-enabled=false in its [Desktop Entry] group).
bool entry_is_active(std::string_view text);

Result<bool> autostart_is_enabled();
Result<void> autostart_enable();
Result<void> autostart_disable();

// A development build never registers itself on first run. It is one that
// runs from this project's own build tree: a CMake cache of this project in
// the executable's folder or a folder above it. An install that merely sits
// under a folder named "build" is not one.
bool is_development_build(std::string_view executable);
// Whether a CMake cache's text names this project as the one it builds.
bool is_own_cmake_cache(std::string_view text);

// The running executable's path, or "" when it cannot be read.
std::string current_executable();

// plugin:autostart|is_enabled, |enable, |disable.
std::span<const CommandEntry> autostart_commands();

}  // namespace venno
