#pragma once
// The kind of a file from its extension, one table for every area that sorts
// files (the file list, downloads, compression).
#include <string_view>

namespace venno {

// "image", "video", ... "folder"; "other" for anything not in the table.
std::string_view file_kind(std::string_view lower_ext, bool is_dir);

}  // namespace venno
