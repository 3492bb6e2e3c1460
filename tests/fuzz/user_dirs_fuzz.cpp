// Any text as user-dirs.dirs: a folder found is absolute and never the home
// folder itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kernel/paths.h"

using namespace venno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path home = "/home/fuzz";
    for (auto which : {UserDir::Desktop, UserDir::Download, UserDir::Documents, UserDir::Pictures, UserDir::Videos,
                       UserDir::Music}) {
        auto dir = user_dir_from(text, which, home);
        if (dir && (!dir->is_absolute() || dir->lexically_normal() == home)) std::abort();
    }
    return 0;
}
