// The process list of /proc for the cloud clients.
#include <string>

#include "kernel/files.h"
#include "kernel/program_name.h"
#include "modules/extras/cloud.h"

namespace venno {

bool is_process_running(const std::filesystem::path& proc, std::string_view name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
        std::string pid = it->path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (auto comm = read_whole_file(it->path() / "comm", 256)) {
            std::string_view short_name = *comm;
            if (short_name.ends_with('\n')) short_name.remove_suffix(1);
            if (same_program(short_name, name)) return true;
        }
        // The short name is cut at 15 bytes; the executable keeps the whole.
        std::error_code link_ec;
        std::string exe = fs::read_symlink(it->path() / "exe", link_ec).filename().string();
        if (link_ec) continue;
        if (exe.ends_with(" (deleted)")) exe.resize(exe.size() - 10);
        if (same_program(exe, name)) return true;
    }
    return false;
}

}  // namespace venno
