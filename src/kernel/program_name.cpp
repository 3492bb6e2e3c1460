#include "kernel/program_name.h"

namespace venno {
namespace {

constexpr std::string_view kExe = ".exe";

}  // namespace

std::string_view without_exe(std::string_view name) {
    if (name.size() >= kExe.size() && iequals_ascii(name.substr(name.size() - kExe.size()), kExe))
        name.remove_suffix(kExe.size());
    return name;
}

std::string_view without_exe_suffixes(std::string_view name) {
    while (name.ends_with(kExe)) name.remove_suffix(kExe.size());
    return name;
}

bool same_program(std::string_view a, std::string_view b) { return iequals_ascii(without_exe(a), without_exe(b)); }

}  // namespace venno
