#include "kernel/program_name.h"

namespace venno {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::string_view kExe = ".exe";

}  // namespace

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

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
