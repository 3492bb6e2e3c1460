// Any bytes as a plugin manifest: the reader answers a manifest or an error,
// never crashes, and whatever it accepts writes out and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "modules/plugins/plugins.h"

using namespace venno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto manifest = read_plugin_manifest(text);
    if (!manifest) return 0;
    auto again = read_plugin_manifest(plugin_manifest_json(*manifest).dump());
    if (!again || plugin_manifest_json(*again) != plugin_manifest_json(*manifest)) std::abort();
    return 0;
}
