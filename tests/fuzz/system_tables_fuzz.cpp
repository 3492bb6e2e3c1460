// The system tables and client files the status commands read: the mount
// table, /proc/meminfo, /proc/stat and the OneDrive client's configuration.
// Any text goes through each reader without fault; decoded text never grows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "modules/extras/cloud.h"
#include "system/power.h"
#include "system/storage.h"

using namespace venno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& mount : parse_mountinfo(text))
        if (mount.mount_point.size() > size || mount.source.size() > size) std::abort();
    if (decode_octal_escapes(text).size() > size || decode_hex_escapes(text).size() > size) std::abort();
    auto memory = memory_from_meminfo(text);
    if (memory.used > memory.total) std::abort();
    cpu_times_from_stat(text);
    onedrive_sync_dir(text, "/home/fuzz");
    return 0;
}
