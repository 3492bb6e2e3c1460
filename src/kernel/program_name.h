#pragma once
// Program names as the foreground rules and the app lists use them: lists
// written for Windows ("code.exe") keep working where programs have no
// extension.
#include <string_view>

#include "kernel/ascii.h"

namespace venno {

// The name without one trailing ".exe" in any letter case.
std::string_view without_exe(std::string_view name);

// The name without every trailing ".exe" written exactly so (display names).
std::string_view without_exe_suffixes(std::string_view name);

// Whether two program names are the same ignoring ASCII letter case and a
// trailing ".exe" on either side.
bool same_program(std::string_view a, std::string_view b);

}  // namespace venno
