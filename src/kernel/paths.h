#pragma once
#include <filesystem>

namespace venno {

inline constexpr const char* kAppIdentifier = "es.venno.island";

// The per-user folder stored by the setup step, or the system temporary folder
// before that. Never fails and creates nothing.
std::filesystem::path app_data_dir();

// Stored once by the setup step, whatever the database opening gave.
void set_app_data_dir(std::filesystem::path dir);

// Where the program keeps its data: $XDG_DATA_HOME (default ~/.local/share)
// joined with the identifier.
std::filesystem::path default_app_data_dir();

}  // namespace venno
