#pragma once
// The sample plugin "hello-venno" that start-up writes when it is missing.
// Its files live beside this one (sample/) and are built into the program;
// the page speaks the front end's plugin bridge (postMessage with venno = 1,
// id, method, params).
#include <filesystem>
#include <string_view>

#include "kernel/result.h"

namespace venno {

std::string_view sample_plugin_manifest();  // plugin.json
std::string_view sample_plugin_page();      // index.html

// Creates `plugins/hello-venno` with both files unless anything exists at
// that path already. Errors are the caller's to ignore.
Result<void> write_sample_plugin(const std::filesystem::path& plugins_dir);

// Writes the file whole through a temporary sibling.
Result<void> write_sample_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace venno
