/*
 * Creates the sample plugin's folder, then writes its manifest and its page through
 * write_file_atomic, each replaced whole. It does nothing when anything already occupies the
 * folder's path.
 */
#include "modules/plugins/sample_plugin.h"

#include <system_error>

#include "kernel/files.h"

namespace venno {

Result<void> write_sample_file(const std::filesystem::path& path, std::string_view bytes) {
    return write_file_atomic(path, bytes);
}

Result<void> write_sample_plugin(const std::filesystem::path& plugins_dir) {
    const auto folder = plugins_dir / "hello-venno";
    std::error_code ec;
    // Anything at that path, even an emptied folder, is the user's: leave it.
    if (std::filesystem::symlink_status(folder, ec).type() != std::filesystem::file_type::not_found) return {};
    std::filesystem::create_directories(folder, ec);
    // A folder that cannot be created stops here with the system's message, before either file is
    // written.
    if (ec) return fail(ec.message());
    VENNO_TRY(write_sample_file(folder / "plugin.json", sample_plugin_manifest()));
    VENNO_TRY(write_sample_file(folder / "index.html", sample_plugin_page()));
    return {};
}

}  // namespace venno
