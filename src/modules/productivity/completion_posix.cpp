#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "kernel/unicode.h"
#include "modules/productivity/completion.h"

namespace venno {

// readdir directly: the type comes with the name, so a large folder costs one
// pass and no stat per entry.
std::vector<FolderEntry> list_folder(const std::filesystem::path& folder) {
    std::vector<FolderEntry> out;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return out;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        bool is_dir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            is_dir = ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back({is_valid_utf8(name) ? std::string(name) : utf8_lossy(name), is_dir});
    }
    ::closedir(dir);
    return out;
}

}  // namespace venno
